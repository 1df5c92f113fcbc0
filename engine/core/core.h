#pragma once
// The engine core, as the game sees it:
//   log.h      three-level logging with sinks (tests and the simulator read them)
//   math.h     Vec2, Vec3, Color, angle helpers
//   handle.h   ObjectRef and Ref<T>: weak handles that read as none after destroy
//   object.h   GameObject and Component, with the lifecycle order written at the top
//   routine.h  Routine coroutines and the Wait functions
//   engine.h   Engine (objects, time, random, input, scenes, systems, frame), drivers
//   json.h     ParseJson, reading JSON text with a located problem line (included by the
//              readers of JSON only, not from here)
#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
