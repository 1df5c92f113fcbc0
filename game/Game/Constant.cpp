#include "Game/Constant.h"
