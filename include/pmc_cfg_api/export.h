#ifndef PMC_CFG_API_EXPORT_H_
#define PMC_CFG_API_EXPORT_H_

// Everything the plug-in library shows its host carries this mark; all else stays hidden.
#if defined(_WIN32)
#if defined(PMC_CFG_API_BUILDING)
#define PMC_CFG_API_EXPORT __declspec(dllexport)
#else
#define PMC_CFG_API_EXPORT __declspec(dllimport)
#endif
#else
#define PMC_CFG_API_EXPORT __attribute__((visibility("default")))
#endif

#endif  // PMC_CFG_API_EXPORT_H_
