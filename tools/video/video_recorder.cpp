// The encoders behind VideoRecorder, and the container their packets go to.
#include "tools/video/video_recorder.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "tools/video/chip_audio_frames.hpp"
#include "tools/video/container_writer.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/ffmpeg_options.hpp"
#include "tools/video/libavformat_writer.hpp"
#include "tools/video/matroska_writer.hpp"
#include "tools/video/picture_frames.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace video {
namespace {

// 70.087 frames a second: the dot clock over the dots of a frame (28,322,000 / 404,100).
constexpr AVRational frame_rate = {283'220, 4'041};
constexpr AVRational crystal_time_base = {1, static_cast<int>(pc::crystal_hz)};
// A key frame at least every 2 s of the show, so that a seek lands near where it asked to.
constexpr pc::MachineTime key_frame_interval = 2 * pc::crystal_hz;

// Opens an encoder with `options`; an option the encoder does not know is an error, so that
// a mistyped setting cannot go unnoticed.
void open_encoder(AVCodecContext* context, const AVCodec* codec, std::span<const Option> options) {
  AVDictionary* dictionary = dictionary_of(options);
  const int result = avcodec_open2(context, codec, &dictionary);
  // avcodec_open2 takes out the entries it recognised, so whatever is left is unknown to the
  // encoder. The key is copied because freeing the dictionary frees it too.
  const AVDictionaryEntry* unused = av_dict_get(dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const std::string unused_key = unused ? unused->key : "";
  av_dict_free(&dictionary);
  // A failed open is reported first, since it may leave options unconsumed that are not wrong in
  // themselves.
  check_av(result, std::string("cannot open the encoder ") + codec->name);
  if (!unused_key.empty()) fail(std::string(codec->name) + " has no option " + unused_key);
}

const AVCodec* encoder_named(std::string_view name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(std::string(name).c_str());
  if (!codec) fail("this FFmpeg has no encoder " + std::string(name));
  return codec;
}

std::unique_ptr<ContainerWriter> container_for(const std::filesystem::path& file,
                                               const VideoFormat& format) {
  if (format.written_by == ContainerLibrary::libmatroska) {
    return std::make_unique<MatroskaWriter>(file, format.muxer);
  }
  return std::make_unique<LibavformatWriter>(file, format.muxer, format.muxer_options);
}

}  // namespace

struct VideoRecorder::Encoder {
  AVCodecContext* context = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

VideoRecorder::VideoRecorder(const std::filesystem::path& file, const VideoFormat& format,
                             RecordingOptions options)
    : container_(container_for(file, format)),
      video_encoder_(std::make_unique<Encoder>()),
      audio_encoder_(std::make_unique<Encoder>()),
      every_frame_(options.every_frame),
      held_picture_(std::make_unique<pc::VgaPicture>()) {
  const int scale = options.scale;
  if (scale < 1) fail("the scale must be a whole number from 1 up");
  packet_.reset(av_packet_alloc());
  if (!packet_) fail("out of memory for a packet");
  const bool global_header = container_->wants_global_header();

  // ---- Picture ----
  const AVCodec* video_codec = encoder_named(format.video_codec);
  const AVPixelFormat pixel_format = av_get_pix_fmt(std::string(format.pixel_format).c_str());
  pictures_ = std::make_unique<PictureFrames>(scale, pixel_format);
  AVCodecContext* video = video_encoder_->context = avcodec_alloc_context3(video_codec);
  if (!video) fail("out of memory for the video encoder");
  video->width = pictures_->width();
  video->height = pictures_->height();
  video->sample_aspect_ratio = {1, 1};
  video->pix_fmt = pixel_format;
  video->time_base = crystal_time_base;
  video->framerate = frame_rate;
  tag_recording_colours(*video);
  if (global_header) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  open_encoder(video, video_codec, format.video_options);

  // ---- Sound ----
  const AVCodec* audio_codec = encoder_named(format.audio_codec);
  const AVSampleFormat sample_format =
      av_get_sample_fmt(std::string(format.audio_sample_format).c_str());
  AVCodecContext* audio = audio_encoder_->context = avcodec_alloc_context3(audio_codec);
  if (!audio) fail("out of memory for the audio encoder");
  audio->sample_rate = audio_rate;
  audio->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  audio->sample_fmt = sample_format;
  audio->bit_rate = format.audio_bit_rate;
  audio->time_base = {1, audio_rate};
  if (global_header) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  open_encoder(audio, audio_codec, {});
  const bool variable_frames = (audio_codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  audio_ = std::make_unique<ChipAudioFrames>(
      audio_rate, sample_format,
      variable_frames || audio->frame_size == 0 ? 1024 : audio->frame_size);

  container_->start(*video, *audio);
}

VideoRecorder::~VideoRecorder() = default;

void VideoRecorder::FreePacket::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void VideoRecorder::add_picture(const pc::VgaPicture& picture, pc::MachineTime shown_at) {
  if (holding_ && shown_at <= held_time_) fail("pictures must come in the order of their times");
  // A repeated picture just prolongs the held one: A at 0, A at 100 and B at 200 give one frame of
  // A lasting 200 ticks.
  if (holding_ && !every_frame_ && picture == *held_picture_) return;
  // A picture's duration is known only when the next one arrives, so the encoder runs one picture
  // behind the caller.
  if (holding_) send_held_picture(shown_at);
  *held_picture_ = picture;
  held_time_ = shown_at;
  holding_ = true;
}

void VideoRecorder::add_chip_samples(std::span<const int16_t> samples) { audio_->add(samples); }

void VideoRecorder::send_held_picture(pc::MachineTime until) {
  holding_ = false;
  // The picture on screen when a key frame falls due (2 s after the last) is a key frame from
  // its start; one held longer is stored again every 2 s of its time, each a key frame, so
  // that a seek into a held screen finds it within reach.
  if (key_frame_sent_ && until <= last_key_frame_ + key_frame_interval) {
    send_picture(held_time_, until, false);
    return;
  }
  key_frame_sent_ = true;
  for (pc::MachineTime start = held_time_; start < until; start += key_frame_interval) {
    last_key_frame_ = start;
    send_picture(start, std::min(until, start + key_frame_interval), true);
  }
}

void VideoRecorder::send_picture(pc::MachineTime start, pc::MachineTime end, bool key) {
  // Sound up to the picture's time goes first, so that the two streams interleave as they go.
  send_audio_before(start);
  AVFrame* frame = pictures_->frame_of(*held_picture_);
  frame->pts = static_cast<int64_t>(start);
  if (key) frame->pict_type = AV_PICTURE_TYPE_I;
  picture_ends_[frame->pts] = end;
  try {
    send(*video_encoder_, frame);
  } catch (...) {
    av_frame_free(&frame);
    throw;
  }
  av_frame_free(&frame);
  ++pictures_sent_;
}

void VideoRecorder::send_audio_before(pc::MachineTime time) {
  // Converts ticks to output samples: crystal_hz ticks, one second, give audio_rate samples.
  const int64_t before = av_rescale(static_cast<int64_t>(time), audio_rate, pc::crystal_hz);
  // Stops early if too few samples are pending for a full frame; those stay queued for a later
  // call.
  while (AVFrame* frame = audio_->next_frame(before)) {
    send(*audio_encoder_, frame);
    av_frame_free(&frame);
  }
}

// Hands a frame (or, with nullptr, the end) to an encoder and writes what comes out.
void VideoRecorder::send(Encoder& encoder, AVFrame* frame) {
  check_av(avcodec_send_frame(encoder.context, frame), "the encoder refused a frame");
  const Stream stream = &encoder == video_encoder_.get() ? Stream::video : Stream::audio;
  for (;;) {
    const int result = avcodec_receive_packet(encoder.context, packet_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    check_av(result, "the encoder failed");
    if (stream == Stream::video) take_picture_times(*packet_);
    container_->write(stream, *packet_);
    av_packet_unref(packet_.get());
  }
}

void VideoRecorder::take_picture_times(AVPacket& packet) {
  // libvpx counts time in units of its own and hands back a time a tick or two away from the
  // one it was given, so the packet belongs to the picture nearest its time (pictures lie a
  // frame of the display apart at least); it gets that picture's exact start and duration.
  auto nearest = picture_ends_.lower_bound(packet.pts);
  if (nearest == picture_ends_.end() ||
      (nearest != picture_ends_.begin() &&
       packet.pts - std::prev(nearest)->first < nearest->first - packet.pts)) {
    if (nearest == picture_ends_.begin()) return;
    --nearest;
  }
  const auto [start, end] = *nearest;
  picture_ends_.erase(nearest);
  if (packet.dts == packet.pts) packet.dts = start;
  packet.pts = start;
  packet.duration = static_cast<int64_t>(end) - start;
}

void VideoRecorder::finish(pc::MachineTime end) {
  if (finished_) return;
  if (holding_ && end <= held_time_) fail("the recording must end after its last picture");
  finished_ = true;
  audio_->finish(av_rescale(static_cast<int64_t>(end), audio_rate, pc::crystal_hz));
  if (holding_) send_held_picture(end);
  send_audio_before(end + pc::crystal_hz);  // all the rest
  send(*video_encoder_, nullptr);
  send(*audio_encoder_, nullptr);
  container_->finish(static_cast<int64_t>(end));
}

}  // namespace video
