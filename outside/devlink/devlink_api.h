// What libdevlink exports.
#pragma once

#define DEVLINK_API __attribute__((visibility("default")))
