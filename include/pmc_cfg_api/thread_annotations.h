#ifndef PMC_CFG_API_THREAD_ANNOTATIONS_H_
#define PMC_CFG_API_THREAD_ANNOTATIONS_H_

// Lock annotations of the plug-in's shared state, which clang checks with -Wthread-safety; with
// any other compiler they are nothing.
#if defined(__clang__)
#define PMC_CFG_API_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PMC_CFG_API_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define PMC_CFG_API_CAPABILITY(x) PMC_CFG_API_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock from their construction to their destruction.
#define PMC_CFG_API_SCOPED_CAPABILITY PMC_CFG_API_THREAD_ANNOTATION(scoped_lockable)
// A member that is read and written only while the lock `x` is held.
#define PMC_CFG_API_GUARDED_BY(x) PMC_CFG_API_THREAD_ANNOTATION(guarded_by(x))
// A function that takes the locks given, or the object's own when none is given.
#define PMC_CFG_API_ACQUIRE(...) PMC_CFG_API_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of the locks given, or the object's own when none is given.
#define PMC_CFG_API_RELEASE(...) PMC_CFG_API_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that is called only while the locks given are held.
#define PMC_CFG_API_REQUIRES(...) PMC_CFG_API_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))

#endif  // PMC_CFG_API_THREAD_ANNOTATIONS_H_
