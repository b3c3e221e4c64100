#ifndef PMC_HOST_HOST_EXPORT_H_
#define PMC_HOST_HOST_EXPORT_H_

// The stand-in host framework is one shared library that the plug-in and the harness both link,
// so that host classes (and their type information) exist once in the process.
#if defined(_WIN32)
#if defined(PMC_HOST_BUILDING)
#define PMC_HOST_EXPORT __declspec(dllexport)
#else
#define PMC_HOST_EXPORT __declspec(dllimport)
#endif
#else
#define PMC_HOST_EXPORT __attribute__((visibility("default")))
#endif

#endif  // PMC_HOST_HOST_EXPORT_H_
