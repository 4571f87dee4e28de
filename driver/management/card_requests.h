// Management requests carried out by card commands: attributes, subcommands 2 and 13, raw
// command blocks.
#pragma once

#include "driver/adapter/adapter.h"

// Answers true when the request was answered at once.
bool PrepareCardAttribute(Adapter* a, CardRequest* r, uint32_t id);
void PrepareSubcommand2(Adapter* a, CardRequest* r);
bool PrepareSubcommand13(Adapter* a, CardRequest* r);
bool PrepareRawCommand(Adapter* a, CardRequest* r);

// Writes the management header's subcommand after the tag.
void SetSubcommand(CardRequest* r, uint16_t subcommand, uint16_t headerLength);
