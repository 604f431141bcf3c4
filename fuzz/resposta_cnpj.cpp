// Fuzz da leitura da resposta do serviço de consulta de CNPJ: qualquer JSON que chegue vira só
// texto, sem caracteres de controle, em UTF-8 válido e dentro do tamanho da coluna da empresa.
#include <nlohmann/json.hpp>

#include "core/comum/json_limitado.hpp"
#include "core/comum/texto.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/sistema/cnpj_service.hpp"
#include "fuzz/apoio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  using namespace quelta;
  Json j;
  try {
    j = ler_json_limitado(fuzz::como_texto(dados, tamanho));
  } catch (const JsonRecusadoError&) {
    return 0;
  }
  if (!j.is_object()) return 0;
  const Json d = cnpj::mapear(j);
  for (const auto& [campo, valor] : d.items()) {
    FUZZ_EXIGIR(valor.is_string());
    const std::string t = valor.get<std::string>();
    FUZZ_EXIGIR(texto::utf8_valido(t));
    for (unsigned char c : t) FUZZ_EXIGIR(c >= 0x20 && c != 0x7F);
    for (const modelos::Coluna& c : modelos::tabela("empresas").colunas)
      if (c.nome == campo) FUZZ_EXIGIR(texto::comprimento(t) <= static_cast<size_t>(c.tamanho));
  }
  return 0;
}
