// Fuzz da leitura do XML de NF-e do fornecedor: bytes quaisquer, decodificados como o arquivo é
// (UTF-8, senão Latin-1), ou são recusados com um dos dois tipos de recusa da importação ou viram
// uma NF-e coerente: itens numerados de 1 em diante, cada um com descrição, textos aparados e em
// UTF-8 válido, chave sem "NFe", modelo preenchido.
#include <string>

#include "core/comum/csv.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/importacao_xml.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

namespace {
void conferir_texto(const std::string& t) {
  FUZZ_EXIGIR(texto::utf8_valido(t));
  FUZZ_EXIGIR(texto::aparar(t) == t);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string xml = csv::decodificar(quelta::fuzz::como_texto(dados, tamanho));
  fiscal::NfeLida n;
  try {
    n = fiscal::ler_nfe(xml);
  } catch (const ValorInvalidoError&) {  // inclui XmlInvalidoError
    return 0;
  }
  FUZZ_EXIGIR(!n.itens.empty());
  FUZZ_EXIGIR(n.chave.find("NFe") == std::string::npos);
  FUZZ_EXIGIR(!n.modelo.empty());
  for (const std::string* t : {&n.chave, &n.numero, &n.serie, &n.modelo, &n.natureza}) conferir_texto(*t);
  if (n.emitente) {
    FUZZ_EXIGIR(!n.emitente->nome.empty());
    FUZZ_EXIGIR(n.emitente->documento.empty() || n.emitente->documento.size() == 11 || n.emitente->documento.size() == 14);
  }
  for (size_t i = 0; i < n.itens.size(); ++i) {
    const fiscal::ItemLido& it = n.itens[i];
    FUZZ_EXIGIR(it.sequencia == static_cast<int>(i + 1));
    FUZZ_EXIGIR(!it.descricao.empty());
    for (const std::string* t : {&it.descricao, &it.cfop, &it.ncm, &it.cest, &it.codigo_barras, &it.cst_icms}) conferir_texto(*t);
    FUZZ_EXIGIR(!it.origem || *it.origem >= 0);
  }
  return 0;
}
