# The sampler benchmark reads and compiles the real take in process, so it
# needs the sampler and the compiler's COLLADA import besides the tool library.
target_link_libraries(bench_sampler PRIVATE zent_sampling zent_pipeline)
