// SPDX-License-Identifier: MIT
#pragma once
// The INI store's two choices, shared by the component and the text of its values.

enum TIniStoreDefaultDir { ddApplication, ddWindows, ddNone };
enum TIniStoreFence { fnDoubleQuote, fnParenthesis, fnVer11Mode, fnNone };
