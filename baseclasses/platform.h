// The platform headers every part of the base classes and filters uses.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <amvideo.h>
#include <mmreg.h>

#include <new>
