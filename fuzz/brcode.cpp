// Fuzz do leitor de BR Code (payload Pix colado pelo usuário ou devolvido pelo banco).
// Cada entrada é lida duas vezes: como veio (exercita o CRC e as recusas) e com o campo de CRC
// certo acrescentado, senão quase nada passaria da verificação do CRC e o leitor dos campos
// ficaria sem cobertura. Só BrCodeError é recusa aceitável; o que ler aceita tem de se ler de
// novo igual.
#include <nlohmann/json.hpp>

#include <string>

#include "core/boleto/brcode.hpp"
#include "fuzz/apoio.hpp"

namespace {

using namespace quelta;
using namespace quelta::boleto;

bool campos_iguais(const std::vector<CampoBrCode>& a, const std::vector<CampoBrCode>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].valor != b[i].valor || a[i].composto != b[i].composto ||
        !campos_iguais(a[i].subcampos, b[i].subcampos))
      return false;
  return true;
}

void conferir(std::string_view payload) {
  // conferir_crc é total: nunca lança.
  const bool crc = brcode::conferir_crc(payload);
  BrCode b;
  try {
    b = brcode::ler(payload);
  } catch (const BrCodeError&) {
    return;
  }
  FUZZ_EXIGIR(brcode::conferir_crc(b.payload));
  (void)crc;
  // Lido de novo, o payload guardado dá o mesmo.
  const BrCode de_novo = brcode::ler(b.payload);
  FUZZ_EXIGIR(de_novo.payload == b.payload);
  FUZZ_EXIGIR(de_novo.chave == b.chave && de_novo.txid == b.txid && de_novo.valor == b.valor &&
              de_novo.beneficiario == b.beneficiario && de_novo.cidade == b.cidade &&
              de_novo.url == b.url);
  FUZZ_EXIGIR(campos_iguais(de_novo.campos, b.campos));
  // A conferência contra um boleto nunca lança e só é ok para um payload dinâmico.
  const ConferenciaPix c = brcode::conferir_contra_boleto(payload, Decimal::de_texto("150.00"));
  FUZZ_EXIGIR(c.brcode.has_value());
  FUZZ_EXIGIR(!c.ok || c.brcode->dinamico());
  FUZZ_EXIGIR(c.ok == c.problemas.empty());
  // A resposta à página se escreve mesmo com bytes que não são UTF-8 (como a ponte escreve).
  (void)brcode::para_json(c).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);
  conferir(entrada);
  const std::string corpo = std::string(entrada) + "6304";
  conferir(corpo + brcode::crc16(corpo));
  return 0;
}
