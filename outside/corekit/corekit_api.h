// Export marker of libcorekit's interface.
#pragma once

#define COREKIT_API __attribute__((visibility("default")))
