
#include "libzentanimtool/animation/animation_writer.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {

std::string formatStatsReport(const AnimationStats& stats, float duration, float sampleFrequency, uint32_t numFrames,
                              uint32_t numFrameSets, uint32_t numJoints, uint32_t numUserChannels,
                              const ChannelCounts& counts) {
  // Percentages are computed in single precision and printed as doubles.
  const float p = 100.0f / static_cast<float>(stats.total);
  std::string text;
  auto line = [&](const char* format, uint32_t bytes) {
    appendFormat(text, format, static_cast<int>(bytes), static_cast<double>(static_cast<float>(bytes) * p));
  };

  appendFormat(text, "File statistics: (total = %d bytes)\n\n", static_cast<int>(stats.total));
  line("Header                               %8d\t       %3.2f%%\n", stats.header);
  line("Channel tables                       %8d\t       %3.2f%%\n", stats.channelTables);
  line("Frameset dma array                   %8d\t       %3.2f%%\n", stats.frameSetDmaArray);
  line("Frameset info array                  %8d\t       %3.2f%%\n", stats.frameSetInfoArray);
  line("Rotation const data                  %8d\t       %3.2f%%\n", stats.constantData[TrackKind::Rotation]);
  line("Rotation anim data                   %8d\t       %3.2f%%\n", stats.animatedData[TrackKind::Rotation]);
  line("Translation const data               %8d\t       %3.2f%%\n", stats.constantData[TrackKind::Translation]);
  line("Translation anim data                %8d\t       %3.2f%%\n", stats.animatedData[TrackKind::Translation]);
  line("Scale const data                     %8d\t       %3.2f%%\n", stats.constantData[TrackKind::Scale]);
  line("Scale anim data                      %8d\t       %3.2f%%\n", stats.animatedData[TrackKind::Scale]);
  line("User channel const data              %8d\t       %3.2f%%\n", stats.constantData[TrackKind::User]);
  line("User channel anim data               %8d\t       %3.2f%%\n", stats.animatedData[TrackKind::User]);
  line("Intra frame bitstreams               %8d\t       %3.2f%%\n", stats.intraFrameBitStreams);
  line("Packing specs                        %8d\t       %3.2f%%\n", stats.packingSpecs);
  line("Locomotion Delta                     %8d\t       %3.2f%%\n", stats.locomotionDelta);
  line("Custom Data                          %8d\t       %3.2f%%\n", stats.customData);
  line("padding                              %8d\t       %3.2f%%\n", stats.padding());

  appendFormat(text, "\nAnim info:\n\n");
  appendFormat(text, "Duration                             %3.2fs\n", static_cast<double>(duration));
  appendFormat(text, "Sample frequency                     %3.2f\n", static_cast<double>(sampleFrequency));
  appendFormat(text, "Num frames                           %8d\n", static_cast<int>(numFrames));
  appendFormat(text, "Num framesets                        %8d\n", static_cast<int>(numFrameSets));
  appendFormat(text, "Num joints                           %8d\n", static_cast<int>(numJoints));
  appendFormat(text, "Num user channels                    %8d\n", static_cast<int>(numUserChannels));
  appendFormat(text, "Num constant rotations               %8d\n", static_cast<int>(counts.constant[TrackKind::Rotation]));
  appendFormat(text, "Num constant translations            %8d\n", static_cast<int>(counts.constant[TrackKind::Translation]));
  appendFormat(text, "Num constant scales                  %8d\n", static_cast<int>(counts.constant[TrackKind::Scale]));
  appendFormat(text, "Num constant user channels           %8d\n", static_cast<int>(counts.constant[TrackKind::User]));
  appendFormat(text, "Num animated rotations               %8d\n", static_cast<int>(counts.animated[TrackKind::Rotation]));
  appendFormat(text, "Num animated translations            %8d\n", static_cast<int>(counts.animated[TrackKind::Translation]));
  appendFormat(text, "Num animated scales                  %8d\n", static_cast<int>(counts.animated[TrackKind::Scale]));
  appendFormat(text, "Num animated user channels           %8d\n", static_cast<int>(counts.animated[TrackKind::User]));
  return text;
}

}  // namespace Zent::Tools
