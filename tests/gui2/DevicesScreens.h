#pragma once
// The devices display's screens for the screenshot rows: the real display, in the mode of the
// location name, over a host whose configured list holds devices in every state a tile shows
// (a named module, a named panel, a panel without a name, one that stopped answering, one that
// failed, one never asked).
// The records come from real "/deviceinfo" exchanges with simulators on 127.254.0.x (free
// ports), so the addresses are the same on every run. Browsing modes show their scan under a
// fake discovery link that finds nothing.

#include "gui2/AppView.h"

// Makes the view's host the devices host (it lives for the process), sends init, shows the
// location and puts the bars' example texts in place. bBrowseOnly: a host on which editing
// the list needs a login with the seal-lock level, without a device to log in to. bGerman: the
// buttons carry the device's German captions.
void Test_FillDevicesScreen(GUI2::CAppView& view, const char16_t* pszLocation, bool bBrowseOnly = false,
                            bool bGerman = false);
