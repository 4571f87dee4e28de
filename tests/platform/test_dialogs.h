// A test module's dialogs: a logon dialog to drive by keyboard, and a gallery with a control
// of each kind, for pictures.
#pragma once

#include "platform/win32/resources/resources.h"
#include "platform/win32/user/user.h"

namespace test_dialogs {

constexpr int kLogon = 100;
constexpr int kGallery = 101;
constexpr int kNotes = 102;
constexpr int kPage = 103;
constexpr int kPageField = 3001;

constexpr int kCaption = 1000;
constexpr int kNumber = 1001;
constexpr int kSecret = 1002;
constexpr int kRemember = 1003;

constexpr int kIcon = 2000;
constexpr int kGroup = 2001;
constexpr int kCheck = 2002;
constexpr int kRadioA = 2003;
constexpr int kRadioB = 2004;
constexpr int kName = 2005;
constexpr int kPassword = 2006;
constexpr int kCountry = 2007;
constexpr int kKeys = 2008;
constexpr int kTabs = 2009;
constexpr int kProgress = 2010;
constexpr int kLine = 2011;
constexpr int kHistory = 2012;
constexpr int kReadOnly = 2013;
constexpr int kNote = 2014;
constexpr int kPicture = 2015;

constexpr int kText = 3000;

// The module the dialogs belong to; Install registers its resources under it.
HINSTANCE Module();
void Install();

}  // namespace test_dialogs
