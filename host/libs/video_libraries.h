// FFmpeg's libraries (libavformat, libavcodec, libswscale, libavutil),
// opened when first needed: a play that writes no video starts without
// them and the codec libraries they bring.  One table of the functions the
// programs call, null when the program was built without FFmpeg's headers
// or a library cannot be opened; videoMissing() then says why.
//
// Every function called through the table has its line in
// ZANTOR_VIDEO_FUNCTIONS, with the library it comes from.
#pragma once

#include <string>

#ifdef ZANTOR_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#endif

namespace libs {

#ifdef ZANTOR_HAVE_FFMPEG
// clang-format off
#define ZANTOR_VIDEO_FUNCTIONS(X)                  \
    X(Format, avformat_alloc_output_context2)      \
    X(Format, avformat_new_stream)                 \
    X(Format, avformat_write_header)               \
    X(Format, av_interleaved_write_frame)          \
    X(Format, av_write_trailer)                    \
    X(Format, avformat_free_context)               \
    X(Format, avformat_open_input)                 \
    X(Format, avformat_find_stream_info)           \
    X(Format, avformat_close_input)                \
    X(Format, av_find_best_stream)                 \
    X(Format, av_read_frame)                       \
    X(Format, avio_open)                           \
    X(Format, avio_closep)                         \
    X(Codec, avcodec_find_encoder_by_name)         \
    X(Codec, avcodec_find_decoder)                 \
    X(Codec, avcodec_alloc_context3)               \
    X(Codec, avcodec_free_context)                 \
    X(Codec, avcodec_open2)                        \
    X(Codec, avcodec_parameters_from_context)      \
    X(Codec, avcodec_parameters_to_context)        \
    X(Codec, avcodec_send_frame)                   \
    X(Codec, avcodec_receive_packet)               \
    X(Codec, avcodec_send_packet)                  \
    X(Codec, avcodec_receive_frame)                \
    X(Codec, av_packet_alloc)                      \
    X(Codec, av_packet_free)                       \
    X(Codec, av_packet_unref)                      \
    X(Codec, av_packet_rescale_ts)                 \
    X(Scale, sws_getContext)                       \
    X(Scale, sws_scale)                            \
    X(Scale, sws_freeContext)                      \
    X(Util, av_frame_alloc)                        \
    X(Util, av_frame_free)                         \
    X(Util, av_frame_get_buffer)                   \
    X(Util, av_frame_make_writable)                \
    X(Util, av_frame_unref)                        \
    X(Util, av_dict_set)                           \
    X(Util, av_dict_free)                          \
    X(Util, av_opt_set)                            \
    X(Util, av_strerror)                           \
    X(Util, av_log_set_level)                      \
    X(Util, av_rescale_q)
// clang-format on

#define ZANTOR_VIDEO_FIELD(lib, name) decltype(&::name) name = nullptr;
struct Video {
    ZANTOR_VIDEO_FUNCTIONS(ZANTOR_VIDEO_FIELD)
};
#undef ZANTOR_VIDEO_FIELD

// The table, null when a library or one of its functions is missing.
const Video* video();
#endif

// "" when the video functions are there; else why not ("this program was
// built without video support (FFmpeg's libraries)", or what the loader
// said).
std::string videoMissing();

}  // namespace libs
