// A consulta de CNPJ: o pedido, as falhas em frases para o operador e o mapeamento da resposta.
#include "core/services/sistema/cnpj_service.hpp"

#include <nlohmann/json.hpp>

#include "core/comum/json_limitado.hpp"
#include "core/comum/texto.hpp"
#include "core/services/sistema/http_get.hpp"
#include "core/services/sistema/texto_de_fora.hpp"

namespace quelta::cnpj {

namespace {

// A resposta de um CNPJ tem poucos KB; mais que isso não é o serviço que conhecemos.
constexpr size_t MAXIMO_RESPOSTA = 256 * 1024;

const char* const INESPERADA = "A Receita Federal devolveu uma resposta inesperada.";

// A key that the service omits gives empty text, so mapear can ask for every field without
// checking.
std::string campo(const Json& r, const char* chave) {
  auto it = r.find(chave);
  return it == r.end() ? std::string() : sistema::texto_de_fora(*it);
}

}  // namespace

std::string url_base() { return http::endereco_base("QUELTA_CNPJ_URL", "https://brasilapi.com.br"); }

Json mapear(const Json& r) {
  const std::string tipo = campo(r, "descricao_tipo_de_logradouro");
  const std::string rua = campo(r, "logradouro");
  // Joins street type and name without leaving a stray space: "RUA" and "DAS FLORES" give "RUA DAS
  // FLORES", and when one is empty the other stands alone.
  const std::string logradouro = tipo.empty() ? rua : rua.empty() ? tipo : tipo + " " + rua;
  const std::pair<const char*, std::string> pares[] = {
      {"razao_social", campo(r, "razao_social")},
      {"nome_fantasia", campo(r, "nome_fantasia")},
      {"email", campo(r, "email")},
      {"telefone", campo(r, "ddd_telefone_1")},
      {"cep", campo(r, "cep")},
      {"logradouro", logradouro},
      {"numero", campo(r, "numero")},
      {"complemento", campo(r, "complemento")},
      {"bairro", campo(r, "bairro")},
      {"cidade", campo(r, "municipio")},
      {"uf", campo(r, "uf")},
      {"codigo_ibge_municipio", campo(r, "codigo_municipio_ibge")},
  };
  Json d = Json::object();
  // Cortado ao tamanho da coluna da empresa: a página preenche o formulário com o que cabe.
  for (const auto& [nome, valor] : pares) d[nome] = sistema::texto_de_fora(Json(valor), "empresas", nome);
  return d;
}

// Checks the number, fetches, sorts out the failures and maps the body. Each failure handled here
// becomes a CnpjConsultaError with a phrase fit to show the operator.
Json consultar(std::string_view cnpj, long segundos) {
  // With punctuation removed and the length fixed at 14, the number can go into the URL path
  // without escaping.
  const std::string digitos = texto::apenas_digitos(cnpj);
  if (digitos.size() != 14) throw CnpjConsultaError("CNPJ inválido: são 14 dígitos.");
  const http::Resposta r =
      http::get(url_base() + "/api/cnpj/v1/" + digitos,
                {"Accept: application/json",
                 "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) QueltaVevazo/1.0"},
                segundos, MAXIMO_RESPOSTA);
  if (r.situacao == http::Situacao::GrandeDemais)
    throw CnpjConsultaError("A Receita Federal devolveu uma resposta grande demais.");
  if (r.situacao == http::Situacao::SemConexao)
    throw CnpjConsultaError("Não foi possível consultar o CNPJ agora — verifique a conexão.");
  // Tested before the general range below, which would otherwise catch these codes and suggest
  // trying again for a number that does not exist.
  if (r.codigo == 400 || r.codigo == 404) throw CnpjConsultaError("CNPJ não encontrado na Receita Federal.");
  if (r.codigo < 200 || r.codigo >= 300)
    throw CnpjConsultaError("Não foi possível consultar o CNPJ agora — tente novamente.");
  Json corpo;
  try {
    corpo = ler_json_limitado(r.corpo);
  } catch (const JsonRecusadoError&) {
    throw CnpjConsultaError(INESPERADA);
  }
  // A body can be valid JSON and still be a list or a bare string, which has no fields to map.
  if (!corpo.is_object()) throw CnpjConsultaError(INESPERADA);
  return mapear(corpo);
}

}  // namespace quelta::cnpj
