// The backing band: drums, bass and a double-tracked rhythm guitar playing the style's
// sections over the chart's beat grid, with a count-in and a closing chord that rings out.
#pragma once

#include "tools/music/arrangement.hpp"
#include "tools/music/dsp.hpp"
#include "tools/music/style.hpp"

namespace tf::music {

// The band before mastering: arrangement.frames long, unnormalised.
Stereo render_backing(const Arrangement& arrangement, const Style& style);

}  // namespace tf::music
