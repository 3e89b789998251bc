#include "core/platform/media/media_audio_recorder.h"

#include <QMediaFormat>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Voice notes are AAC in MPEG-4: a Qt Multimedia without that encoder must
// fail here rather than at the counter. The FFmpeg backend is the one that
// has it on Debian; start-up selects it the same way.
TEST(MediaAudioRecorderTest, ThisBuildEncodesAacInMpeg4) {
  EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
  EXPECT_TRUE(MediaAudioRecorder::canEncodeVoiceNotes());
  const QMediaFormat format = MediaAudioRecorder::voiceNoteFormat();
  EXPECT_EQ(format.fileFormat(), QMediaFormat::Mpeg4Audio);
  EXPECT_EQ(format.audioCodec(), QMediaFormat::AudioCodec::AAC);
  EXPECT_TRUE(format.isSupported(QMediaFormat::Encode));
}

}  // namespace
}  // namespace tallimor
