/* Gives the first connected output of the X display a monitor's EDID: the
 * RandR output property "EDID" (8-bit integers), as a driver sets it for the
 * monitor it reads. `xrandr --set` changes only properties that exist; this
 * creates it. Wine reads the property and keeps it as the monitor's EDID.
 *
 * Usage: x-set-edid FILE      (the EDID's raw bytes; - reads standard input)
 * Prints the output's name. Exit code 0 done, 1 failure. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdio.h>
#include <string.h>

static int fail(const char *what) {
    fprintf(stderr, "x-set-edid: %s\n", what);
    return 1;
}

int main(int argc, char **argv) {
    unsigned char edid[32768];
    size_t size;
    FILE *in;
    if (argc != 2) return fail("usage: x-set-edid FILE");
    in = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "rb");
    if (in == NULL) return fail("the EDID file cannot be opened");
    size = fread(edid, 1, sizeof edid, in);
    if (in != stdin) fclose(in);
    if (size < 128 || size % 128 != 0) return fail("an EDID is one or more blocks of 128 bytes");

    Display *display = XOpenDisplay(NULL);
    if (display == NULL) return fail("no X display");
    int event, error;
    if (!XRRQueryExtension(display, &event, &error)) return fail("the X display has no RandR");
    Window root = DefaultRootWindow(display);
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == NULL) return fail("no RandR screen resources");
    Atom property = XInternAtom(display, "EDID", False);
    int done = 0;
    for (int i = 0; i < resources->noutput && !done; ++i) {
        XRROutputInfo *output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output == NULL) continue;
        if (output->connection == RR_Connected) {
            XRRChangeOutputProperty(display, resources->outputs[i], property, XA_INTEGER, 8, PropModeReplace, edid,
                                    (int)size);
            XSync(display, False);
            /* Read back: the server keeps what it was given. */
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char *data = NULL;
            if (XRRGetOutputProperty(display, resources->outputs[i], property, 0, (long)(size / 4 + 1), False, False,
                                     AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                format == 8 && count == size && memcmp(data, edid, size) == 0) {
                printf("%s\n", output->name);
                done = 1;
            }
            if (data != NULL) XFree(data);
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return done ? 0 : fail("no connected output took the EDID");
}
