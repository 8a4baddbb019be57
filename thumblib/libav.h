#pragma once
// The FFmpeg headers (types and constants only: the calls themselves are bound at run time).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}
