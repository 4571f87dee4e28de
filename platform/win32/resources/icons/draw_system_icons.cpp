// Draws the window system's own icons (error, question, warning, information) at 32 by 32
// pixels with cairo and writes them as a C++ table of PNG images:
//   draw_system_icons OUTPUT.cpp
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The drawing functions use fixed coordinates for a 32 by 32 canvas and nothing scales them, so
// another size here would crop the pictures or leave a margin.
constexpr int kSize = 32;
constexpr double kPi = 3.14159265358979323846;

// The rim strokes the same circle the fill kept, in the fill's colour at 55%. It reaches 14.5 +
// 0.6 = 15.1 pixels from the centre, inside the canvas's 16. The path is empty afterwards, but
// colour and line width stay changed, so callers set their own.
void Disc(cairo_t* cr, double r, double g, double b) {
    cairo_arc(cr, 16, 16, 14.5, 0, 2 * kPi);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, r * 0.55, g * 0.55, b * 0.55);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// A red disc with a white cross.
void Error(cairo_t* cr) {
    Disc(cr, 0.84, 0.1, 0.1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10.5, 10.5);
    cairo_line_to(cr, 21.5, 21.5);
    cairo_move_to(cr, 21.5, 10.5);
    cairo_line_to(cr, 10.5, 21.5);
    cairo_stroke(cr);
}

// A blue disc with a white question mark: a hook, its stem and its dot.
void Question(cairo_t* cr) {
    Disc(cr, 0.16, 0.38, 0.8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Angles grow clockwise on screen: from 189 degrees, just above the left, over the top to 63
    // degrees at the lower right, near (18, 16.5). The next line runs from there to the stem's
    // foot.
    cairo_arc(cr, 16, 12.5, 4.5, kPi * 1.05, kPi * 2.35);
    cairo_line_to(cr, 16, 18.5);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 23.5, 2.1, 0, 2 * kPi);
    cairo_fill(cr);
}

// A yellow triangle, its corners rounded, with a black exclamation mark.
void Warning(cairo_t* cr) {
    // Rounds the outline's corners; the fill's own sharp corners lie beneath that stroke.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 16, 2.5);
    cairo_line_to(cr, 30, 28.5);
    cairo_line_to(cr, 2, 28.5);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 0.82, 0.1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.35, 0.27, 0);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 16, 10.5);
    cairo_line_to(cr, 16, 19.5);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24.2, 1.9, 0, 2 * kPi);
    cairo_fill(cr);
}

// A blue disc with a white letter i: its dot and its stem.
void Information(cairo_t* cr) {
    Disc(cr, 0.16, 0.38, 0.8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 16, 9.5, 2.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3.6);
    // Flat ends keep the stem's top at y = 14, level with the upper bar, which covers 14.0 to
    // 15.6.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 16, 14);
    cairo_line_to(cr, 16, 24.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 13, 14.8);
    cairo_line_to(cr, 17.5, 14.8);
    cairo_move_to(cr, 12.5, 24.7);
    cairo_line_to(cr, 19.5, 24.7);
    cairo_stroke(cr);
}

struct Icon {
    // Also becomes part of an array name, as in kHandPng, so it must be unique and fit an
    // identifier.
    const char* name;  // its IDI_ name
    int id;
    void (*draw)(cairo_t*);
};

// The numbers must match the IDI_ macros in resource_calls.h.
constexpr Icon kIcons[] = {
    {"Hand", 32513, Error},
    {"Question", 32514, Question},
    {"Exclamation", 32515, Warning},
    {"Asterisk", 32516, Information},
};

// May be called several times for one image, so it adds to the string behind closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_system_icons OUTPUT.cpp\n");
        return 2;
    }
    std::string out =
        "// Written by draw_system_icons (platform/win32/resources/icons): the window system's\n"
        "// icons as PNG images.\n"
        "#include \"platform/win32/resources/icons/system_icons.h\"\n\n"
        "namespace w32 {\nnamespace {\n";
    std::string table = "const ImageResource kSystemIcons[] = {\n";
    for (const Icon& icon : kIcons) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        cairo_t* cr = cairo_create(s);
        icon.draw(cr);
        cairo_destroy(cr);
        std::string png;
        // A surface that could not be created also fails here, as cairo returns its stored error.
        const bool written = cairo_surface_write_to_png_stream(s, Append, &png) == 0;
        cairo_surface_destroy(s);
        if (!written) {
            std::fprintf(stderr, "draw_system_icons: cannot encode %s\n", icon.name);
            return 1;
        }
        out += "\nconstexpr unsigned char k" + std::string(icon.name) + "Png[] = {";
        for (size_t i = 0; i < png.size(); ++i) {
            char byte[16];
            // The cast stops a byte such as 0x89 from being sign-extended to 0xffffff89 where char
            // is signed. The longest piece is 10 characters plus the terminator.
            std::snprintf(byte, sizeof byte, "%s0x%02x,", i % 16 ? " " : "\n    ",
                          static_cast<unsigned char>(png[i]));
            out += byte;
        }
        out += "\n};\n";
        table += "    {" + std::to_string(icon.id) + ", k" + icon.name + "Png},\n";
    }
    // The table follows the arrays it refers to.
    out += "\n" + table + "};\n\n}  // namespace\n\n" +
           "std::span<const ImageResource> SystemIcons() {\n    return kSystemIcons;\n}\n\n" +
           "}  // namespace w32\n";
    // Allowed only when no cairo object is left; the loop has destroyed its own.
    cairo_debug_reset_static_data();
    FILE* f = std::fopen(argv[1], "w");
    // fclose is checked too, since buffered bytes may fail only when flushed.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
