#ifndef QEL_STANDIN_HOST_EXPORT_H_
#define QEL_STANDIN_HOST_EXPORT_H_

// The stand-in host framework is one shared library that the plug-in and the harness both link,
// so that host classes (and their type information) exist once in the process. It offers what
// the real framework offers the plug-in; what only the stand-in has (set-up of the simulated
// target, sinks, number reading) is marked "Stand-in only" where it is declared, and the plug-in
// uses none of it.
#if defined(_WIN32)
#if defined(QEL_STANDIN_BUILDING)
#define QEL_STANDIN_EXPORT __declspec(dllexport)
#else
#define QEL_STANDIN_EXPORT __declspec(dllimport)
#endif
#else
#define QEL_STANDIN_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QEL_STANDIN_HOST_EXPORT_H_
