// What libchipcard exports.
#pragma once

#define CHIPCARD_API __attribute__((visibility("default")))
