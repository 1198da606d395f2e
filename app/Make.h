// SPDX-License-Identifier: MIT
#pragma once
// Wiring of the window's controls to its handlers.

#include "Dialogs.h"

// Runs a handler of the window for a signal, with the application's error report.
#define MIRELO_HANDLER(form, method, sender)                                                       \
    [form] { runHandler(form, [form] { form->method(sender); }); }
