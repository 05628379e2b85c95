// The MP4 file through libavformat: a stream for each encoder, packets interleaved by the
// muxer.
#include "tools/video/libavformat_writer.hpp"

#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/ffmpeg_options.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace video {

// Writes encoded packets to a file through a muxer chosen by name. The constructor only sets up
// the context; start adds the streams, opens the file and writes its head, write converts packet
// times, and finish adds the trailer and closes. They must be called in that order, and the
// encoders given to start must outlive the last write, since their addresses are kept.
LibavformatWriter::LibavformatWriter(const std::filesystem::path& file, std::string_view muxer,
                                     std::span<const Option> options)
    : name_(file.string()), options_(options) {
  AVFormatContext* context = nullptr;
  check_av(
      avformat_alloc_output_context2(&context, nullptr, std::string(muxer).c_str(), name_.c_str()),
      "cannot make a " + std::string(muxer) + " file");
  muxer_.reset(context);
}

// The file is still open here only if finish did not close it; avio_closep leaves pb null.
void LibavformatWriter::CloseMuxer::operator()(AVFormatContext* muxer) const {
  if (muxer->pb) avio_closep(&muxer->pb);
  avformat_free_context(muxer);
}

bool LibavformatWriter::wants_global_header() const {
  return (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

void LibavformatWriter::start(const AVCodecContext& video, const AVCodecContext& audio) {
  encoders_[static_cast<int>(Stream::video)] = &video;
  encoders_[static_cast<int>(Stream::audio)] = &audio;
  for (int i = 0; i < 2; ++i) {
    AVStream* stream = streams_[i] = avformat_new_stream(muxer_.get(), nullptr);
    if (!stream) fail("out of memory for a stream");
    check_av(avcodec_parameters_from_context(stream->codecpar, encoders_[i]),
             "cannot describe a stream");
    // Only a request: avformat_write_header may choose another time base, so write reads the
    // stream's own.
    stream->time_base = encoders_[i]->time_base;
  }
  streams_[static_cast<int>(Stream::video)]->sample_aspect_ratio = {1, 1};

  check_av(avio_open(&muxer_->pb, name_.c_str(), AVIO_FLAG_WRITE), "cannot create " + name_);
  AVDictionary* options = dictionary_of(options_);
  const int written = avformat_write_header(muxer_.get(), &options);
  // The muxer leaves the options it did not use in the dictionary, so it is freed before the check
  // can throw.
  av_dict_free(&options);
  check_av(written, "cannot write the head of " + name_);
}

void LibavformatWriter::write(Stream stream, AVPacket& packet) {
  const int i = static_cast<int>(stream);
  const AVRational from = encoders_[i]->time_base, to = streams_[i]->time_base;
  // A picture's duration in the file's time base runs from its rounded start to its rounded
  // end, so that each picture ends where the next begins.
  const int64_t end = av_rescale_q(packet.pts + packet.duration, from, to);
  av_packet_rescale_ts(&packet, from, to);
  // From 1/70 to 1/1000, a picture at 1 lasting 1 starts at 14 and ends at 29, so it lasts 15;
  // rescaling the duration alone would give 14 and leave a gap.
  if (stream == Stream::video) packet.duration = end - packet.pts;
  packet.stream_index = streams_[i]->index;
  check_av(av_interleaved_write_frame(muxer_.get(), &packet), "cannot write to the file");
}

void LibavformatWriter::finish(int64_t /*end: the packets give it*/) {
  check_av(av_write_trailer(muxer_.get()), "cannot complete the file");
  check_av(avio_closep(&muxer_->pb), "cannot close the file");
}

}  // namespace video
