// What libsimlogon exports.
#pragma once

#define SIMLOGON_API __attribute__((visibility("default")))
