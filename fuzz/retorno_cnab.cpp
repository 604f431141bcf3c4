// Fuzz do leitor de retorno CNAB (arquivo que vem do banco). Ou o arquivo é recusado com
// RetornoInvalidoError, ou a leitura é coerente: contagens batem com as listas, cada ocorrência
// tem código de 2 dígitos e nosso número só com dígitos, e o total é a soma das liquidações.
#include <string>

#include "core/services/cobranca/cnab_retorno.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;
using namespace quelta::cobranca;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);
  Retorno r;
  try {
    r = ler_retorno(entrada, Instante::de_data(Data(2026, 1, 1), true));
  } catch (const RetornoInvalidoError&) {
    return 0;
  }
  FUZZ_EXIGIR(r.layout == "CNAB240" || r.layout == "CNAB400");
  FUZZ_EXIGIR(r.linhas_ignoradas == int(r.problemas.size()));
  FUZZ_EXIGIR(!r.ocorrencias.empty() || !r.problemas.empty());
  FUZZ_EXIGIR(r.banco_codigo.empty() || r.banco_codigo.size() == 3);
  Decimal total;
  int liquidacoes = 0;
  int linha_anterior = 0;
  for (const Ocorrencia& o : r.ocorrencias) {
    FUZZ_EXIGIR(o.codigo.size() == 2 && o.codigo[0] >= '0' && o.codigo[0] <= '9' &&
                o.codigo[1] >= '0' && o.codigo[1] <= '9');
    for (char c : o.nosso_numero) FUZZ_EXIGIR(c >= '0' && c <= '9');
    FUZZ_EXIGIR(o.nosso_numero.empty() || o.nosso_numero[0] != '0');
    FUZZ_EXIGIR(o.liquidacao == (o.categoria == "liquidacao"));
    FUZZ_EXIGIR(o.valor_pago.sinal() >= 0 && o.juros_multa.sinal() >= 0);
    FUZZ_EXIGIR(o.linha > linha_anterior);
    linha_anterior = o.linha;
    for (const std::string& m : o.motivos) FUZZ_EXIGIR(!m.empty() && m != "00");
    if (o.liquidacao) {
      ++liquidacoes;
      total += o.valor_pago;
    }
  }
  FUZZ_EXIGIR(liquidacoes == r.liquidacoes);
  FUZZ_EXIGIR(total == r.total_liquidado);
  return 0;
}
