// The stand-in Foundation subset, registered at run time as real Objective-C classes on GCC's
// runtime. Both host programs register it before they load any library.
//
// Classes: NSObject (root class; declares `isa`; reference counting; alloc, init, new,
// retain, release, autorelease, retainCount, dealloc, class, isKindOfClass:,
// respondsToSelector:, description, isEqual:, hash), NSString (stringWithUTF8String:,
// stringWithString:, UTF8String, length, isEqualToString:, copy, boolValue, intValue,
// description), NSNumber (numberWithBool:, numberWithInt:, numberWithLongLong:,
// numberWithDouble:, boolValue, intValue, longLongValue, doubleValue), NSArray and
// NSMutableArray (array, arrayWithObject:, count, objectAtIndex:, addObject:,
// insertObject:atIndex:, removeObjectAtIndex:, containsObject:, mutableCopy), NSDictionary and
// NSMutableDictionary (dictionary, dictionaryWithContentsOfFile:, initWithContentsOfFile:,
// objectForKey:, setObject:forKey:, removeObjectForKey:, allKeys, allValues, count,
// writeToFile:atomically:), NSDate (timeIntervalSinceReferenceDate), NSAutoreleasePool, NSRunLoop
// (currentRunLoop, mainRunLoop) with NSObject's performSelector:withObject:afterDelay:,
// NSNotificationCenter (defaultCenter, addObserver:selector:name:object:, removeObserver:,
// postNotificationName:object:), NSNotification (name, object), NSFileManager
// (defaultManager, fileExistsAtPath:, copyItemAtPath:toPath:error:), NSBundle
// (bundleWithPath:, bundlePath, principalClass, load, infoDictionary,
// objectForInfoDictionaryKey:, pathForResource:ofType:). Also NSData (dataWithBytes:length:,
// bytes, length) for data values, and +[NSString stringWithFormat:] with the formats of NSLog.
//
// Dictionaries read and write files with the project's own plist code, and keep the key order
// of plist::Dictionary.
#pragma once

#include <objc/runtime.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plist/value.h"

namespace sim {

// Classes named here are left unregistered by every register function (`boot --without`).
void leaveUnregistered(const std::set<std::string>& classNames);
bool isLeftUnregistered(const std::string& className);

// Registers the Foundation subset (idempotent).
void registerFoundation();

// What NSOpenStepRootDirectory() answers: the simulated device's root, ending in "/".
void setRoot(const std::string& root);
const std::string& root();

// Every NSLog line goes here (after formatting); the host program prints it.
void setLogSink(std::function<void(const std::string&)> sink);

// The phone's clock: real time until fixed; then it moves only by advanceClock. Before it is
// fixed, advanceClock sets it that much ahead of the real time.
void fixClock(double secondsSinceReferenceDate);
void advanceClock(double seconds);
double clockNow();

// The main run loop's timers (NSObject's delayed perform). moveClockTo moves the clock to `time`
// (forward or back), first firing each timer due by then, in order of due time (then of making),
// with the clock at that timer's due time; a timer made on the way fires too when it is due.
void moveClockTo(double time);
struct PendingTimer {
  double due;            // seconds since the reference date
  std::string target;    // the receiver's class
  std::string selector;  // what it will be sent
};
// The timers that have not fired, the next due first.
std::vector<PendingTimer> pendingTimers();

// Live instances of the stand-in classes, by class name: tests and the host programs use them
// to prove that every object handed over as new was released.
std::map<std::string, long> liveInstances();

// Loads a shared library with dlopen (RTLD_NOW): the handle, or nullptr with the
// reason kept for lastLoadError(). NSBundle's load and the hooking loader go through here.
void* loadLibrary(const std::string& path);
// Why the last loadLibrary or -[NSBundle load] on this thread failed.
std::string lastLoadError();

// Conversions between plist values and Foundation objects (autoreleased).
id toObject(const plist::Value& value);
std::optional<plist::Value> toValue(id object);

}  // namespace sim

// The platform's C functions that the libraries find in the host process.
extern "C" {
void NSLog(id format, ...);
id NSOpenStepRootDirectory(void);
}
