# A libharu é só a referência de velocidade da nossa escrita de PDF do boleto.
find_library(HPDF_BIBLIOTECA hpdf REQUIRED)
target_link_libraries(${ALVO} PRIVATE ${HPDF_BIBLIOTECA})
