// What libuiparts exports.
#pragma once

#define UIPARTS_API __attribute__((visibility("default")))
