// The Matroska elements of a recording through libmatroska, in the order a player reads them:
// the EBML head, the segment with room for its seek head, the segment's information, the two
// tracks, the clusters, the cues; then the seek head, the duration and the sizes of the
// segment and of each cluster are filled in. Each block goes into the file as it comes, so
// that memory holds no more than a block.
#include "tools/video/matroska_writer.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <ebml/IOCallback.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxBlockData.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxSeekHead.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTracks.h>
#include <matroska/KaxVersion.h>

#include "tools/video/ffmpeg_error.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/intreadwrite.h>
}

namespace video {

using namespace libmatroska;

namespace {

// The segment counts time in milliseconds, as WebM asks.
constexpr uint64_t nanoseconds_per_tick = 1'000'000;
constexpr AVRational tick = {1, 1000};
constexpr AVRational nanosecond = {1, 1'000'000'000};
constexpr uint64_t video_track = 1, audio_track = 2;
// A cluster starts at each key frame, and before a block that would lie too far from the
// cluster's time: a block stores its time as a 16-bit offset from its cluster's.
constexpr int64_t cluster_ticks_limit = std::numeric_limits<int16_t>::max();
constexpr uint64_t seek_head_room = 128;  // bytes: a seek head of three entries needs about 80

// The codecs' names in Matroska's codec mapping. An Opus decoder needs 80 ms of sound before a
// seek's target to have come back to the signal (the mapping's SeekPreRoll).
struct MatroskaCodec {
  AVCodecID id;
  const char* name;
  uint64_t seek_pre_roll;  // nanoseconds
};
// clang-format off
constexpr std::array matroska_codecs = {
    MatroskaCodec{.id = AV_CODEC_ID_VP9, .name = "V_VP9", .seek_pre_roll = 0},
    MatroskaCodec{.id = AV_CODEC_ID_OPUS, .name = "A_OPUS", .seek_pre_roll = 80'000'000},
};
// clang-format on

const MatroskaCodec& matroska_codec(AVCodecID id) {
  for (const MatroskaCodec& codec : matroska_codecs) {
    if (codec.id == id) return codec;
  }
  fail(std::string("the Matroska writer has no codec name for ") + avcodec_get_name(id));
}

// The file as libebml writes it; every failure throws, so that no short write goes unnoticed.
class FileOutput : public IOCallback {
 public:
  explicit FileOutput(const std::string& name)
      : name_(name), file_(std::fopen(name.c_str(), "wb")) {
    if (!file_) failed("cannot create ");
  }
  ~FileOutput() override {
    if (file_) std::fclose(file_);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  uint32 read(void*, size_t) override { fail("the Matroska writer does not read its file"); }
  void setFilePointer(int64 offset, seek_mode mode) override {
    const int whence = mode == seek_beginning ? SEEK_SET
                       : mode == seek_current ? SEEK_CUR
                                              : SEEK_END;
    if (std::fseek(file_, offset, whence) != 0) failed("cannot seek in ");
  }
  size_t write(const void* buffer, size_t size) override {
    if (std::fwrite(buffer, 1, size, file_) != size) failed("cannot write to ");
    return size;
  }
  uint64 getFilePointer() override { return static_cast<uint64>(std::ftell(file_)); }
  void close() override {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) failed("cannot close ");
  }

 private:
  [[noreturn]] void failed(const std::string& what) const {
    fail(what + name_ + ": " + std::strerror(errno));
  }

  std::string name_;
  std::FILE* file_;
};

KaxTrackEntry& describe_track(KaxTrackEntry& track, uint64_t number, uint8 type,
                              const AVCodecContext& encoder) {
  const MatroskaCodec& codec = matroska_codec(encoder.codec_id);
  track.SetGlobalTimecodeScale(nanoseconds_per_tick);
  GetChild<KaxTrackNumber>(track).SetValue(number);
  GetChild<KaxTrackUID>(track).SetValue(number);
  GetChild<KaxTrackType>(track).SetValue(type);
  GetChild<KaxCodecID>(track).SetValue(codec.name);
  GetChild<KaxTrackFlagLacing>(track).SetValue(0);  // one frame a block
  GetChild<KaxTrackLanguage>(track).SetValue("und");
  if (encoder.extradata_size > 0) {
    const auto size = static_cast<uint32>(encoder.extradata_size);
    GetChild<KaxCodecPrivate>(track).CopyBuffer(encoder.extradata, size);
  }
  if (codec.seek_pre_roll > 0) GetChild<KaxSeekPreRoll>(track).SetValue(codec.seek_pre_roll);
  return track;
}

void describe_picture(KaxTrackEntry& track, const AVCodecContext& video) {
  // Each block says how long its picture lasts; the track's default, one frame of the display,
  // gives the stream the display's frame rate (70.087 a second).
  GetChild<KaxTrackDefaultDuration>(track).SetValue(
      static_cast<uint64>(av_rescale_q(1, av_inv_q(video.framerate), nanosecond)));
  auto& picture = GetChild<KaxTrackVideo>(track);
  GetChild<KaxVideoPixelWidth>(picture).SetValue(static_cast<uint64>(video.width));
  GetChild<KaxVideoPixelHeight>(picture).SetValue(static_cast<uint64>(video.height));
  // Matroska numbers the colours as FFmpeg does (ISO/IEC 23091-4; range 1 limited, 2 full).
  auto& colour = GetChild<KaxVideoColour>(picture);
  GetChild<KaxVideoColourMatrix>(colour).SetValue(video.colorspace);
  GetChild<KaxVideoColourRange>(colour).SetValue(video.color_range);
  GetChild<KaxVideoColourTransferCharacter>(colour).SetValue(video.color_trc);
  GetChild<KaxVideoColourPrimaries>(colour).SetValue(video.color_primaries);
}

void describe_sound(KaxTrackEntry& track, const AVCodecContext& audio) {
  // The samples the encoder put before the first one (Opus's pre-skip): a player subtracts
  // them from each block's time, so that the first block stands at time 0.
  GetChild<KaxCodecDelay>(track).SetValue(
      static_cast<uint64>(av_rescale_q(audio.initial_padding, {1, audio.sample_rate}, nanosecond)));
  auto& sound = GetChild<KaxTrackAudio>(track);
  GetChild<KaxAudioSamplingFreq>(sound).SetValue(audio.sample_rate);
  GetChild<KaxAudioChannels>(sound).SetValue(static_cast<uint64>(audio.ch_layout.nb_channels));
}

}  // namespace

struct MatroskaWriter::File {
  explicit File(const std::string& name) : output(name) {}

  FileOutput output;
  KaxSegment segment;
  EbmlVoid seek_head_room;
  KaxInfo info;
  KaxTracks tracks;
  KaxTrackEntry* picture_track = nullptr;
  KaxTrackEntry* sound_track = nullptr;
  uint64_t segment_data_start = 0;  // where the segment's positions count from
  AVRational time_bases[2] = {};    // of the video and the audio encoder
  int audio_rate = 0;
  int64_t audio_delay = 0;              // in the audio encoder's time base
  std::unique_ptr<KaxCluster> cluster;  // its head written, its size to be filled in
  uint64_t cluster_data_start = 0;
  int64_t cluster_time = 0;
  // The key frames, for the cues: kept as plain numbers until the end, since elements made
  // as the file grows would scatter small allocations through the heap between the pictures'.
  struct KeyFrame {
    int64_t time;
    uint64_t cluster_position;  // from the segment's start
  };
  std::vector<KeyFrame> key_frames;
  int64_t last_picture_time = 0;
};

void MatroskaWriter::Block::FreePacket::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}

MatroskaWriter::MatroskaWriter(const std::filesystem::path& file, std::string_view doc_type)
    : name_(file.string()), doc_type_(doc_type) {}

MatroskaWriter::~MatroskaWriter() = default;

void MatroskaWriter::start(const AVCodecContext& video, const AVCodecContext& audio) {
  file_ = std::make_unique<File>(name_);
  File& f = *file_;
  f.time_bases[static_cast<int>(Stream::video)] = video.time_base;
  f.time_bases[static_cast<int>(Stream::audio)] = audio.time_base;
  f.audio_rate = audio.sample_rate;
  f.audio_delay = av_rescale_q(audio.initial_padding, {1, audio.sample_rate}, audio.time_base);

  EbmlHead head;
  GetChild<EDocType>(head).SetValue(doc_type_);
  // Version 4 has the colours, the codec delay and the discard padding; a reader needs to know
  // version 2 (SimpleBlock).
  GetChild<EDocTypeVersion>(head).SetValue(4);
  GetChild<EDocTypeReadVersion>(head).SetValue(2);
  head.Render(f.output, true);

  f.segment.SetSizeInfinite(true);  // until the end, when its size is known
  f.segment.WriteHead(f.output, 8);
  f.segment_data_start = f.output.getFilePointer();
  f.seek_head_room.SetSize(seek_head_room);
  f.seek_head_room.Render(f.output);

  GetChild<KaxTimecodeScale>(f.info).SetValue(nanoseconds_per_tick);
  auto& duration = GetChild<KaxDuration>(f.info);
  duration.SetPrecision(EbmlFloat::FLOAT_64);  // the same size when written again at the end
  duration.SetValue(0);
  GetChild<KaxMuxingApp>(f.info).SetValueUTF8("libmatroska " + KaxCodeVersion);
  GetChild<KaxWritingApp>(f.info).SetValueUTF8("Quarn video recorder");
  f.info.Render(f.output, true);

  f.picture_track = &GetChild<KaxTrackEntry>(f.tracks);
  f.sound_track = &GetNextChild<KaxTrackEntry>(f.tracks, *f.picture_track);
  describe_picture(describe_track(*f.picture_track, video_track, track_video, video), video);
  describe_sound(describe_track(*f.sound_track, audio_track, track_audio, audio), audio);
  f.tracks.Render(f.output);
}

void MatroskaWriter::write(Stream stream, AVPacket& packet) {
  const AVRational time_base = file_->time_bases[static_cast<int>(stream)];
  Block block{.stream = stream,
              .packet = std::unique_ptr<AVPacket, Block::FreePacket>(av_packet_alloc())};
  if (!block.packet) fail("out of memory for a packet");
  if (stream == Stream::video) {
    // From the rounded start to the rounded end, so that each picture ends where the next begins.
    block.time = av_rescale_q(packet.pts, time_base, tick);
    block.duration = av_rescale_q(packet.pts + packet.duration, time_base, tick) - block.time;
    block.key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
  } else {
    block.time = av_rescale_q(packet.pts + file_->audio_delay, time_base, tick);
    std::size_t size = 0;
    const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (skip &&
        size >= 8) {  // two 32-bit counts: the samples to leave out at the start, at the end
      block.discard_padding = av_rescale_q(AV_RL32(skip + 4), {1, file_->audio_rate}, nanosecond);
    }
  }
  av_packet_move_ref(block.packet.get(), &packet);
  (stream == Stream::video ? video_blocks_ : audio_blocks_).push_back(std::move(block));
  write_ready_blocks(false);
}

// Writes the earliest block while each stream has one waiting (with `all`, until none waits).
// At the same time the picture goes first, so that a key frame opens its cluster.
void MatroskaWriter::write_ready_blocks(bool all) {
  while (!video_blocks_.empty() || !audio_blocks_.empty()) {
    if (!all && (video_blocks_.empty() || audio_blocks_.empty())) return;
    const bool picture =
        audio_blocks_.empty() ||
        (!video_blocks_.empty() && video_blocks_.front().time <= audio_blocks_.front().time);
    std::deque<Block>& blocks = picture ? video_blocks_ : audio_blocks_;
    write_block(blocks.front());
    blocks.pop_front();
  }
}

void MatroskaWriter::write_block(Block& block) {
  File& f = *file_;
  const bool picture = block.stream == Stream::video;
  if (!f.cluster || (picture && block.key) || block.time - f.cluster_time > cluster_ticks_limit) {
    close_cluster();
    f.cluster = std::make_unique<KaxCluster>();
    f.cluster->SetParent(f.segment);
    f.cluster->InitTimecode(static_cast<uint64>(block.time), nanoseconds_per_tick);
    f.cluster->SetSizeInfinite(true);
    f.cluster->WriteHead(f.output, 8);
    f.cluster_data_start = f.output.getFilePointer();
    KaxClusterTimecode cluster_time;
    cluster_time.SetValue(static_cast<uint64>(block.time));
    cluster_time.Render(f.output);
    f.cluster_time = block.time;
  }
  // The block deletes the buffer, not the data: the packet holds that until the block is written.
  auto* data = new DataBuffer(block.packet->data, static_cast<uint32>(block.packet->size));
  const uint64 time = static_cast<uint64>(block.time) * nanoseconds_per_tick;
  if (picture || block.discard_padding > 0) {
    KaxBlockGroup group;
    group.SetParent(*f.cluster);
    group.AddFrame(picture ? *f.picture_track : *f.sound_track, time, *data, LACING_NONE);
    if (picture) {
      GetChild<KaxBlockDuration>(group).SetValue(static_cast<uint64>(block.duration));
      // A picture that is not a key frame refers to the one before, by its time's offset.
      if (!block.key) {
        AddNewChild<KaxReferenceBlock>(group).SetReferencedTimecode(f.last_picture_time -
                                                                    block.time);
      }
      f.last_picture_time = block.time;
    } else {
      GetChild<KaxDiscardPadding>(group).SetValue(block.discard_padding);
    }
    group.Render(f.output);
    if (picture && block.key) {
      f.key_frames.push_back({.time = block.time, .cluster_position = f.cluster->GetPosition()});
    }
  } else {
    KaxSimpleBlock simple;
    simple.SetParent(*f.cluster);
    simple.AddFrame(*f.sound_track, time, *data, LACING_NONE);
    simple.SetKeyframe(true);  // every piece of sound decodes by itself
    simple.Render(f.output);
  }
}

void MatroskaWriter::close_cluster() {
  File& f = *file_;
  if (!f.cluster) return;
  if (!f.cluster->ForceSize(f.output.getFilePointer() - f.cluster_data_start)) {
    fail("cannot set the size of a cluster in " + name_);
  }
  f.cluster->OverwriteHead(f.output, true);
  f.cluster.reset();
}

void MatroskaWriter::finish(int64_t end) {
  File& f = *file_;
  write_ready_blocks(true);
  close_cluster();
  KaxCues cues;
  KaxSeekHead seek_head;
  seek_head.IndexThis(f.info, f.segment);
  seek_head.IndexThis(f.tracks, f.segment);
  // A cue for each key frame: the cluster it opens.
  for (const File::KeyFrame& key_frame : f.key_frames) {
    auto& point = AddNewChild<KaxCuePoint>(cues);
    GetChild<KaxCueTime>(point).SetValue(static_cast<uint64>(key_frame.time));
    auto& positions = GetChild<KaxCueTrackPositions>(point);
    GetChild<KaxCueTrack>(positions).SetValue(video_track);
    GetChild<KaxCueClusterPosition>(positions).SetValue(key_frame.cluster_position);
  }
  if (!f.key_frames.empty()) {
    cues.Render(f.output);
    seek_head.IndexThis(cues, f.segment);
  }
  const uint64 segment_end = f.output.getFilePointer();
  if (f.seek_head_room.ReplaceWith(seek_head, f.output, true) == INVALID_FILEPOS_T) {
    fail("no room for the seek head of " + name_);
  }
  // The segment lasts until the recording's end, which is where the last picture ends and
  // where the sound stops (its last block's discard padding cuts what the encoder added).
  auto& duration = GetChild<KaxDuration>(f.info);
  const int64_t end_ticks = av_rescale_q(end, f.time_bases[static_cast<int>(Stream::video)], tick);
  duration.SetValue(static_cast<double>(end_ticks));
  duration.OverwriteData(f.output, true);
  if (!f.segment.ForceSize(segment_end - f.segment_data_start))
    fail("cannot set the size of " + name_);
  f.segment.OverwriteHead(f.output, true);
  f.output.close();
}

}  // namespace video
