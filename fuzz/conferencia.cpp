// Fuzz da conferência de boleto real (linha digitável ou código de barras digitados).
// Uma entrada que começa por '@' usa os dois bytes seguintes como o "hoje" (até uns 180 anos
// depois de 1997); as demais conferem em 01/01/2026. O resto é o que foi digitado. Só ConferenciaError é recusa; o que se confere dá os mesmos 44 dígitos
// lido de novo pela linha formatada ou pelo próprio código de barras.
#include <nlohmann/json.hpp>

#include <string>

#include "core/boleto/conferencia.hpp"
#include "core/boleto/erros.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;
using namespace quelta::boleto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  Data hoje(2026, 1, 1);
  if (tamanho >= 3 && dados[0] == '@') {
    hoje = Data(1997, 10, 7).mais_dias(static_cast<int64_t>(dados[1]) << 8 | dados[2]);
    dados += 3;
    tamanho -= 3;
  }
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);
  Conferencia c;
  try {
    c = conferencia::conferir(entrada, hoje);
  } catch (const ConferenciaError&) {
    return 0;
  }
  FUZZ_EXIGIR(c.codigo_barras.size() == 44);
  for (char d : c.codigo_barras) FUZZ_EXIGIR(d >= '0' && d <= '9');
  FUZZ_EXIGIR(c.campo_livre == c.codigo_barras.substr(19));
  FUZZ_EXIGIR(c.valor.sinal() >= 0 && c.valor.escala() == 2);
  FUZZ_EXIGIR(c.vencimento.has_value() == (c.fator != "0000"));
  FUZZ_EXIGIR(c.implementado == !c.banco_nome.empty());
  for (const Conferencia& outra :
       {conferencia::conferir(c.linha_digitavel, hoje), conferencia::conferir(c.codigo_barras, hoje)}) {
    FUZZ_EXIGIR(outra.codigo_barras == c.codigo_barras);
    FUZZ_EXIGIR(outra.dv_confere == c.dv_confere);
    FUZZ_EXIGIR(outra.linha_digitavel == c.linha_digitavel);
    FUZZ_EXIGIR(outra.campos_dv_errado.empty());  // a linha montada traz os seus DVs certos
    FUZZ_EXIGIR(outra.vencimento == c.vencimento && outra.valor == c.valor);
  }
  (void)conferencia::para_json(c).dump();
  return 0;
}
