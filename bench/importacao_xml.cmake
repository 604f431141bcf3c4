# O caminho direto lê o XML com o pugixml, como o serviço.
target_link_libraries(${ALVO} PRIVATE PkgConfig::PUGIXML)
