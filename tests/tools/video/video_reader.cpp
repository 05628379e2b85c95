// The test's player of recordings, through libavformat, libavcodec, libswscale, libswresample.
#include "tests/tools/video/video_reader.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/machine.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video_test {
namespace {

// Turns a recording into values a test can compare: stream facts, RGB pictures, float samples and
// packet times. Negative library results given to check become exceptions with libav's own
// message. read_video goes once through the file and hands packets to the decoders it opened,
// while read_video_packets decodes nothing. seek_picture enters the file near a time and decodes
// until the wanted picture is settled. Both decoding paths hold back one picture, because only the
// next one's time tells how long it stays on screen.
void check(int result, const char* what) {
  if (result < 0) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, message, sizeof message);
    throw std::runtime_error(std::string(what) + ": " + message);
  }
}

AVCodecContext* open_decoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw std::runtime_error("no decoder");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  check(avcodec_parameters_to_context(context, stream->codecpar), "decoder parameters");
  // The decoder needs the packets' time base to move the timestamp of a sound frame when it drops
  // priming samples from its start.
  context->pkt_timebase = stream->time_base;
  check(avcodec_open2(context, codec, nullptr), "open decoder");
  return context;
}

std::vector<uint8_t> to_rgb(const AVFrame* frame) {
  // The colours as the recorder tagged them; the decoder reports them from the stream.
  SwsContext* to_rgb =
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                     frame->width, frame->height, AV_PIX_FMT_RGB24,
                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  // BT.709 is told apart by its tag; other colour spaces, untagged ones included, take swscale's
  // default matrix.
  const int* matrix =
      sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
  // The source range follows the frame's tag and the output is full range; 1 << 16 is 1.0 in fixed
  // point, so contrast and saturation stay unchanged.
  sws_setColorspaceDetails(to_rgb, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix,
                           1, 0, 1 << 16, 1 << 16);
  // Rows are packed without padding, so dot (x, y) starts at 3 * (y * width + x); 1440 x 800 takes
  // 3,456,000 bytes.
  std::vector<uint8_t> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
  uint8_t* out[] = {rgb.data()};
  const int stride[] = {frame->width * 3};
  sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, out, stride);
  sws_freeContext(to_rgb);
  return rgb;
}

}  // namespace

DecodedVideo read_video(const std::filesystem::path& file, const std::vector<double>& picture_times,
                        bool with_sound) {
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, file.c_str(), nullptr, nullptr), "open");
  check(avformat_find_stream_info(format, nullptr), "stream info");
  const int video_index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio_index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // A missing stream comes back as a negative index. Both streams are required, even when no sound
  // is asked for.
  check(video_index, "video stream");
  check(audio_index, "audio stream");
  const AVStream* video_stream = format->streams[video_index];
  const AVStream* audio_stream = format->streams[audio_index];

  DecodedVideo result;
  result.video_codec = avcodec_get_name(video_stream->codecpar->codec_id);
  result.audio_codec = avcodec_get_name(audio_stream->codecpar->codec_id);
  result.pixel_format =
      av_get_pix_fmt_name(static_cast<AVPixelFormat>(video_stream->codecpar->format));
  if (const char* profile =
          avcodec_profile_name(video_stream->codecpar->codec_id, video_stream->codecpar->profile))
    result.profile = profile;
  result.width = video_stream->codecpar->width;
  result.height = video_stream->codecpar->height;
  result.audio_rate = audio_stream->codecpar->sample_rate;
  result.duration = static_cast<double>(format->duration) / AV_TIME_BASE;

  // A null decoder means that the stream's packets are not decoded; video packets are still
  // counted.
  AVCodecContext* video = picture_times.empty() ? nullptr : open_decoder(video_stream);
  AVCodecContext* audio = with_sound ? open_decoder(audio_stream) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* previous = av_frame_alloc();
  bool have_previous = false;
  std::size_t next_time = 0;
  bool sound_started = false;

  // Each decoded picture ends the one before; the one before is kept for every asked time
  // that falls before this one's.
  const auto take_pictures = [&](bool at_end) {
    for (;;) {
      const int got = avcodec_receive_frame(video, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      check(got, "decode picture");
      const double time =
          static_cast<double>(frame->best_effort_timestamp) * av_q2d(video_stream->time_base);
      // The previous picture is on screen until this one starts. With pictures at 0.0 and 0.5,
      // asked times 0.2 and 0.4 take the first, while 0.5 waits for a later picture or the end. A
      // time before the first picture also gets the first. next_time only moves forward, hence the
      // rising order.
      while (have_previous && next_time < picture_times.size() && picture_times[next_time] < time) {
        result.shown.push_back({.time = static_cast<double>(previous->best_effort_timestamp) *
                                        av_q2d(video_stream->time_base),
                                .rgb = to_rgb(previous)});
        ++next_time;
      }
      // av_frame_move_ref overwrites its target without releasing it, so the old picture's buffers
      // must go first.
      av_frame_unref(previous);
      av_frame_move_ref(previous, frame);
      have_previous = true;
    }
    if (at_end && have_previous) {
      // No later picture will come, so the last one answers the remaining times, however far past
      // it they lie.
      while (next_time < picture_times.size()) {
        result.shown.push_back({.time = static_cast<double>(previous->best_effort_timestamp) *
                                        av_q2d(video_stream->time_base),
                                .rgb = to_rgb(previous)});
        ++next_time;
      }
    }
  };
  const auto take_sound = [&]() {
    for (;;) {
      const int got = avcodec_receive_frame(audio, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      check(got, "decode sound");
      if (!sound_started) {
        // Later frames are appended without looking at their times, so this one timestamp places
        // the whole sound.
        result.sound_start =
            static_cast<double>(frame->best_effort_timestamp) * av_q2d(audio_stream->time_base);
        sound_started = true;
      }
      const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
      // With one channel, planar and packed floats lie alike in data[0], so one pointer reads
      // both.
      if (frame->format != AV_SAMPLE_FMT_FLTP && frame->format != AV_SAMPLE_FMT_FLT)
        throw std::runtime_error("unexpected decoded sample format");
      result.sound.insert(result.sound.end(), samples, samples + frame->nb_samples);
      av_frame_unref(frame);
    }
  };

  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == video_index) {
      ++result.pictures;
      if (video) {
        // Taking out all ready pictures after each packet leaves the decoder free to accept the
        // next; otherwise the send could return EAGAIN, which check would throw.
        check(avcodec_send_packet(video, packet), "send picture");
        take_pictures(false);
      }
    } else if (packet->stream_index == audio_index && audio) {
      check(avcodec_send_packet(audio, packet), "send sound");
      take_sound();
    }
    av_packet_unref(packet);
  }
  if (video) {
    // A null packet starts the flush: the decoder hands out the pictures it still holds, then
    // reports the end.
    avcodec_send_packet(video, nullptr);
    take_pictures(true);
  }
  if (audio) {
    avcodec_send_packet(audio, nullptr);
    take_sound();
  }
  av_frame_free(&previous);
  av_frame_free(&frame);
  av_packet_free(&packet);
  // avcodec_free_context accepts a null context, so a decoder that was not opened needs no test.
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  avformat_close_input(&format);
  return result;
}

namespace {

// The file opened with its streams found; closed at the end of the scope.
struct OpenFile {
  AVFormatContext* format = nullptr;
  int video_index = -1;
  explicit OpenFile(const std::filesystem::path& file) {
    check(avformat_open_input(&format, file.c_str(), nullptr, nullptr), "open");
    check(avformat_find_stream_info(format, nullptr), "stream info");
    video_index = check_index(av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
  }
  ~OpenFile() { avformat_close_input(&format); }
  // A copy would close the same format context a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  static int check_index(int index) {
    check(index, "video stream");
    return index;
  }
  const AVStream* video() const { return format->streams[video_index]; }
  // Serves points in time and lengths alike: with a time base of 1/1000, 1500 ticks are 1.5 s.
  double seconds(int64_t t) const { return static_cast<double>(t) * av_q2d(video()->time_base); }
};

}  // namespace

VideoPackets read_video_packets(const std::filesystem::path& file) {
  const OpenFile open(file);
  const AVStream* stream = open.video();
  VideoPackets result;
  if (stream->duration != AV_NOPTS_VALUE)
    result.end = open.seconds(stream->start_time + stream->duration);
  result.frame_rate = av_q2d(stream->r_frame_rate);
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(open.format, packet) >= 0) {
    if (packet->stream_index == open.video_index) {
      result.packets.push_back({.time = open.seconds(packet->pts),
                                .duration = open.seconds(packet->duration),
                                .key = (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Packets arrive in decoding order, where a picture can precede others shown before it: times 0,
  // 0.3, 0.1, 0.2 become 0, 0.1, 0.2, 0.3.
  std::sort(result.packets.begin(), result.packets.end(),
            [](const VideoPacket& a, const VideoPacket& b) { return a.time < b.time; });
  return result;
}

DecodedPicture seek_picture(const std::filesystem::path& file, double time, SeekShows shows) {
  const OpenFile open(file);
  const AVStream* stream = open.video();
  // The cast drops the fraction: 1.2345 s at 1/1000 becomes tick 1234, not past the asked time.
  const auto target = static_cast<int64_t>(time / av_q2d(stream->time_base));
  // The seek comes before the decoder is opened, so there is no decoder state from another
  // position to flush.
  check(av_seek_frame(open.format, open.video_index, target, AVSEEK_FLAG_BACKWARD), "seek");
  AVCodecContext* video = open_decoder(stream);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* previous = av_frame_alloc();
  bool have_previous = false, done = false, landed_after = false;
  DecodedPicture shown;
  const auto show = [&](const AVFrame* picture) {
    shown = {.time = open.seconds(picture->best_effort_timestamp), .rgb = to_rgb(picture)};
    done = true;
  };
  // Each decoded picture is compared with the time; half a tick of slack for the rounding of
  // the file's time base.
  const double slack = av_q2d(stream->time_base) / 2;
  const auto take = [&]() {
    while (!done && avcodec_receive_frame(video, frame) == 0) {
      const double t = open.seconds(frame->best_effort_timestamp);
      // A picture due at 1/3 s may be stored as 0.333; with a slack of 0.0005 it still counts as
      // starting at the asked time.
      if (shows == SeekShows::first_picture_from && t >= time - slack) {
        show(frame);
      } else if (shows == SeekShows::picture_on_screen && t > time + slack) {
        // This picture starts too late, so the one before is the answer. Without one, even the
        // first decoded picture is after the time; done stops the loops and the error waits until
        // everything is freed.
        if (have_previous)
          show(previous);
        else
          landed_after = done = true;
      }
      av_frame_unref(previous);
      av_frame_move_ref(previous, frame);
      have_previous = true;
    }
  };
  while (!done && av_read_frame(open.format, packet) >= 0) {
    if (packet->stream_index == open.video_index) {
      check(avcodec_send_packet(video, packet), "send picture");
      take();
    }
    av_packet_unref(packet);
  }
  // The wanted picture may still be inside the decoder when the packets run out.
  if (!done) {
    avcodec_send_packet(video, nullptr);
    take();
    // At the end of the file the last picture stays on screen.
    if (!done && have_previous && shows == SeekShows::picture_on_screen) show(previous);
  }
  av_frame_free(&previous);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&video);
  if (landed_after) throw std::runtime_error("the seek landed after the time");
  // Reached by first_picture_from when the time lies after the last picture's start, and by both
  // modes when nothing was decoded.
  if (!done) throw std::runtime_error("no picture after the seek");
  return shown;
}

std::vector<float> to_chip_rate(const std::vector<float>& sound_48k) {
  SwrContext* resampler = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // The resampler takes whole rates, but crystal / 288 need not be whole. Both rates are therefore
  // multiplied by the ticks per chip sample, which keeps their ratio exact: the input rate becomes
  // 48,000 * 288 = 13,824,000.
  check(swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, static_cast<int>(pc::crystal_hz),
                            &mono, AV_SAMPLE_FMT_FLT,
                            48'000 * static_cast<int>(pc::ticks_per_chip_sample), 0, nullptr),
        "resampler");
  check(swr_init(resampler), "resampler");
  const int in = static_cast<int>(sound_48k.size());
  std::vector<float> out(static_cast<std::size_t>(swr_get_out_samples(resampler, in)) + 256);
  const uint8_t* input[] = {reinterpret_cast<const uint8_t*>(sound_48k.data())};
  uint8_t* output[] = {reinterpret_cast<uint8_t*>(out.data())};
  const int got = swr_convert(resampler, output, static_cast<int>(out.size()), input, in);
  uint8_t* rest[] = {reinterpret_cast<uint8_t*>(out.data() + got)};
  // Null input drains the samples the filter still holds back; they go right behind the first got
  // samples.
  const int tail = swr_convert(resampler, rest, static_cast<int>(out.size()) - got, nullptr, 0);
  // The buffer was sized by an upper bound, so it is cut to what was written; a negative tail
  // counts as none.
  out.resize(static_cast<std::size_t>(got + std::max(tail, 0)));
  swr_free(&resampler);
  return out;
}

}  // namespace video_test
