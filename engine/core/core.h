#pragma once
// engine core: logging, math, scene objects and components, time, routines, scenes, frame loop.
#include "engine/core/log.h"
