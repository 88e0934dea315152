// Identifiers of the program's resources, shared by Quorvane.rc and the code.
#ifndef QUORVANE_UI_RES_RESOURCE_H
#define QUORVANE_UI_RES_RESOURCE_H

// Bitmaps, all 24 bits per pixel.
#define IDB_LOGO 101    // 128 x 128, the logo in the main window's top-left corner
#define IDB_DONATE 102  // 53 x 31, the donation button
#define IDB_FLAG 103    // 15 x 10, the small flag beside the author's name
#define IDB_PLUS 104    // 9 x 9, the picture on the add buttons
#define IDB_MINUS 105   // 9 x 9, the picture on the remove buttons

// The same pictures at 1.5 and 2 times their size (144 and 192 DPI): the
// identifier above plus 10 and plus 20. The logo has none: it is drawn from
// the icon's 256-pixel image there.
#define IDB_DONATE_150 112
#define IDB_FLAG_150 113
#define IDB_PLUS_150 114
#define IDB_MINUS_150 115
#define IDB_DONATE_200 122
#define IDB_FLAG_200 123
#define IDB_PLUS_200 124
#define IDB_MINUS_200 125

// The program icon is the icon group named "MAINICON" (256, 48, 32, 16 px).
#define QUORVANE_ICON_NAME "MAINICON"

// The version record and the manifest use the standard identifiers 1
// (VS_VERSION_INFO, CREATEPROCESS_MANIFEST_RESOURCE_ID).

#endif
