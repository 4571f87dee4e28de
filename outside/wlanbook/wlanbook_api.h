// What libwlanbook exports.
#pragma once

#define WLANBOOK_API __attribute__((visibility("default")))
