# O servidor PostgreSQL descartável dos testes serve também à medida; o COPY pelo libpq é o piso.
target_sources(${ALVO} PRIVATE ${CMAKE_SOURCE_DIR}/tests/apoio/postgres.cpp ${CMAKE_SOURCE_DIR}/tests/apoio/processo.cpp)
target_include_directories(${ALVO} PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(${ALVO} PRIVATE PkgConfig::PQ)
