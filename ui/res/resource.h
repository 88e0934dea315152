// Identifiers of the program's resources, shared by Quorvane.rc and the code.
#ifndef QUORVANE_UI_RES_RESOURCE_H
#define QUORVANE_UI_RES_RESOURCE_H

// Bitmaps, all 24 bits per pixel.
#define IDB_LOGO 101    // 128 x 128, the logo in the main window's top-left corner
#define IDB_DONATE 102  // 53 x 31, the donation button
#define IDB_FLAG 103    // 15 x 10, the small flag beside the author's name
#define IDB_PLUS 104    // 9 x 9, the picture on the add buttons
#define IDB_MINUS 105   // 9 x 9, the picture on the remove buttons

// The program icon is the icon group named "MAINICON" (256, 48, 32, 16 px).

// The version record and the manifest use the standard identifiers 1
// (VS_VERSION_INFO, CREATEPROCESS_MANIFEST_RESOURCE_ID).

#endif
