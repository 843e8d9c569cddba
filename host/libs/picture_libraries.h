// libchafa (the terminal's pictures), giflib and libimagequant (GIF export),
// opened when first needed: a play that draws no terminal picture and
// writes no GIF starts without them and the libraries they bring (GLib,
// PCRE2, libgomp).  Each is a table of the functions the program calls,
// null when the program was built without the library or it cannot be
// opened; missing() then says why.
#pragma once

#include <string>

#ifdef ZANTOR_HAVE_CHAFA
#include <chafa.h>
#endif
#ifdef ZANTOR_HAVE_GIF
#include <gif_lib.h>
#endif
#ifdef ZANTOR_HAVE_IMAGEQUANT
#include <libimagequant.h>
#endif

namespace libs {

#define ZANTOR_LIB_FIELD(name) decltype(&::name) name = nullptr;

#ifdef ZANTOR_HAVE_CHAFA
// clang-format off
#define ZANTOR_CHAFA_FUNCTIONS(X)                                                             \
    X(chafa_term_db_get_default) X(chafa_term_db_detect) X(chafa_term_db_get_fallback_info)   \
    X(chafa_term_info_have_seq) X(chafa_term_info_supplement) X(chafa_term_info_unref)        \
    X(chafa_symbol_map_new) X(chafa_symbol_map_add_by_range) X(chafa_symbol_map_add_by_tags)  \
    X(chafa_symbol_map_remove_by_tags) X(chafa_symbol_map_unref) X(chafa_canvas_config_new)   \
    X(chafa_canvas_config_unref) X(chafa_canvas_config_set_geometry)                          \
    X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_preprocessing_enabled)   \
    X(chafa_canvas_config_set_dither_mode) X(chafa_canvas_config_set_work_factor)             \
    X(chafa_canvas_config_set_pixel_mode) X(chafa_canvas_config_set_cell_geometry)            \
    X(chafa_canvas_config_set_symbol_map) X(chafa_canvas_new) X(chafa_canvas_unref)           \
    X(chafa_canvas_draw_all_pixels) X(chafa_canvas_get_char_at) X(chafa_canvas_get_colors_at) \
    X(chafa_canvas_print)
// clang-format on
struct Chafa {
    ZANTOR_CHAFA_FUNCTIONS(ZANTOR_LIB_FIELD)
    gchar* (*g_string_free)(GString*, gboolean) = nullptr;  // GLib's, which libchafa brings
};
const Chafa* chafa();
#endif

#ifdef ZANTOR_HAVE_GIF
// clang-format off
#define ZANTOR_GIF_FUNCTIONS(X)                                                               \
    X(EGifOpen) X(EGifPutScreenDesc) X(EGifPutImageDesc) X(EGifPutLine) X(EGifCloseFile)         \
    X(GifErrorString) X(GifMakeMapObject) X(GifFreeMapObject)
// clang-format on
struct Gif {
    ZANTOR_GIF_FUNCTIONS(ZANTOR_LIB_FIELD)
};
const Gif* gif();
#endif

#ifdef ZANTOR_HAVE_IMAGEQUANT
// clang-format off
#define ZANTOR_QUANT_FUNCTIONS(X)                                                                   \
    X(liq_attr_create) X(liq_attr_destroy) X(liq_image_create_rgba) X(liq_image_destroy)            \
    X(liq_image_quantize) X(liq_set_dithering_level) X(liq_write_remapped_image) X(liq_get_palette) \
    X(liq_result_destroy)
// clang-format on
struct Quant {
    ZANTOR_QUANT_FUNCTIONS(ZANTOR_LIB_FIELD)
};
const Quant* quant();
#endif

#undef ZANTOR_LIB_FIELD

enum class Which { Chafa, Gif, Quant };
// "" when the library is there; else why not ("built without ...", or
// what the loader said).
std::string missing(Which w);

}  // namespace libs
