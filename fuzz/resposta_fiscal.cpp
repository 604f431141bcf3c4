// Fuzz da leitura das respostas das bibliotecas fiscais (JSON, texto solto, qualquer byte): a
// interpretação da NF-e e da NFS-e nunca falha, a situação é sempre uma das conhecidas e o código
// da NF-e, quando há, decide a situação.
#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "core/services/fiscal/nfe_retorno.hpp"
#include "core/services/fiscal/nfse_documento.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"
#include "fuzz/apoio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  using namespace quelta;
  const nlohmann::ordered_json r = fiscal::ler_resposta(fuzz::como_texto(dados, tamanho));
  const nlohmann::json nfe = fiscal::nfe::interpretar_retorno(r);
  static const std::set<std::string> SITUACOES_NFE = {"Servico", "Autorizada", "Cancelada", "Denegada", "Rejeitada", "Desconhecido"};
  FUZZ_EXIGIR(SITUACOES_NFE.count(nfe["situacao"].get<std::string>()) == 1);
  if (nfe.contains("codigo"))
    FUZZ_EXIGIR(nfe["situacao"] == fiscal::nfe::situacao_do_codigo(nfe["codigo"].get<int64_t>()));
  else
    FUZZ_EXIGIR(nfe["situacao"] == "Desconhecido");
  const nlohmann::json nfse = fiscal::nfse::interpretar_retorno(r);
  static const std::set<std::string> SITUACOES_NFSE = {"Autorizada", "Cancelada", "Rejeitada", "Desconhecido"};
  FUZZ_EXIGIR(SITUACOES_NFSE.count(nfse["situacao"].get<std::string>()) == 1);
  (void)fiscal::nfse::recusado(nfse);
  return 0;
}
