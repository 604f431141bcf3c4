// Montagem do RPS e do cancelamento e a interpretação das respostas da NFS-e (ver
// nfse_documento.hpp).
#include "core/services/fiscal/nfse_documento.hpp"

#include <nlohmann/json.hpp>

#include "core/acbr/ini.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/formato_fiscal.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"

namespace quelta::fiscal::nfse {

using database::Registro;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// These lists are compared exactly with text already trimmed and lowercased, so a new word must be
// written in lowercase to ever match.
const char* const AUTORIZADAS[] = {"emitida", "concluida", "autorizada", "autorizado"};
const char* const CANCELADAS[] = {"cancelada", "cancelado"};
// Also consulted by recusado, so a word added here changes both the situation and that answer.
const char* const RECUSADAS[] = {"erro", "negada", "rejeitada", "rejeitado"};

// The array size is deduced from the argument, so a list can grow without any count being updated.
template <size_t N>
bool em(const std::string& t, const char* const (&palavras)[N]) {
  for (const char* p : palavras)
    if (t == p) return true;
  return false;
}

std::string digitos(const Registro& r, std::string_view coluna) { return texto::apenas_digitos(r.texto(coluna)); }

// The mei flag is tested first: a company with mei set and crt 1 gives "2", not "3". A missing crt
// counts as 0 and gives "1".
std::string simples_nacional(const Registro& e) {
  if (e.booleano("mei")) return "2";
  int64_t crt = e.inteiro_ou_nulo("crt").value_or(0);
  return crt == 1 || crt == 2 ? "3" : "1";
}

}  // namespace

std::string montar_ini_documento(const NfseParaEmissao& n, const Registro& e) {
  const Registro& d = n.nfse;
  Instante emissao = d.instante("data_emissao").value_or(agora_utc());
  // Falls back to the emission instant already resolved above, so a record with neither date uses
  // one single reading of the clock for both fields.
  Instante competencia = d.instante("data_competencia").value_or(emissao);
  // Null and zero are joined here and go out as RPS number 1 in the identification section.
  int64_t rps = d.inteiro_ou_nulo("rps_numero").value_or(0);

  acbr::Ini ini;
  ini.secao("IdentificacaoNFSe").valor("TipoXML", "RPS");
  ini.secao("IdentificacaoRps")
      .valor("Numero", std::to_string(rps == 0 ? 1 : rps))
      .valor("Serie", d.texto("rps_serie").empty() ? "1" : d.texto("rps_serie"))
      .valor("Tipo", "1")
      .valor("DataEmissao", data_br(hora_local(emissao)))
      .valor("Competencia", data_br(hora_local(competencia)))
      .valor("NaturezaOperacao", "1")
      .valor("Status", "1");
  ini.secao("Prestador")
      .valor("CNPJCPF", digitos(e, "cnpj"))
      .valor("InscricaoMunicipal", e.texto("inscricao_municipal"))
      .valor("RazaoSocial", e.texto("razao_social"))
      .valor("Logradouro", e.texto("logradouro"))
      .valor("Numero", e.texto("numero").empty() ? "S/N" : e.texto("numero"))
      .valor("Complemento", e.texto("complemento"))
      .valor("Bairro", e.texto("bairro"))
      .valor("CodigoMunicipio", e.texto("codigo_ibge_municipio"))
      .valor("CEP", digitos(e, "cep"))
      .valor("UF", e.texto("uf"))
      .valor("Telefone", digitos(e, "telefone"))
      .valor("Email", e.texto("email"))
      .valor("opSimpNac", simples_nacional(e))
      .valor("OptanteMEISimei", e.booleano("mei") ? "1" : "2");

  ini.secao("Tomador");
  // The linked client takes precedence over the tomador_ columns typed into the note, which serve
  // a note without a linked client; that branch writes no address.
  if (n.cliente) {
    const Registro& c = *n.cliente;
    // The e-mail is the one exception: when the client has no e-mail records, the address typed
    // into the note is used.
    ini.valor("CNPJCPF", digitos(c, "cpf_cnpj"))
        .valor("RazaoSocial", c.texto("nome_razao_social"))
        .valor("Email", n.emails_cliente.empty() ? d.texto("tomador_email") : n.emails_cliente.front().texto("endereco"));
    // Only the first address is used, so the order in which the caller loads the list decides
    // which one goes out; without addresses the keys are not written.
    if (!n.enderecos_cliente.empty()) {
      const Registro& a = n.enderecos_cliente.front();
      ini.valor("Logradouro", a.texto("logradouro"))
          .valor("Numero", a.texto("numero").empty() ? "S/N" : a.texto("numero"))
          .valor("Complemento", a.texto("complemento"))
          .valor("Bairro", a.texto("bairro"))
          .valor("CodigoMunicipio", a.texto("cod_municipal"))
          .valor("CEP", digitos(a, "cep"))
          .valor("UF", a.texto("uf"));
    }
    if (!c.texto("inscricao_municipal").empty()) ini.valor("InscricaoMunicipal", c.texto("inscricao_municipal"));
  } else {
    ini.valor("CNPJCPF", digitos(d, "tomador_cpf_cnpj"))
        .valor("RazaoSocial", d.texto("tomador_nome"))
        .valor("Email", d.texto("tomador_email"));
  }

  std::string item = d.texto("ctiss_codigo");
  // The service record is consulted only when the note has no code of its own; if both are
  // missing, the key goes out empty.
  if (item.empty() && n.servico) item = n.servico->texto("codigo_tributacao_municipio");
  ini.secao("Servico")
      .valor("ItemListaServico", item)
      .valor("Discriminacao", texto::cortar(d.texto("discriminacao"), 2000))
      .valor("CodigoMunicipio", e.texto("codigo_ibge_municipio"));
  // The rate is formatted with four places because it can need more precision than the money
  // amounts around it.
  ini.secao("Valores")
      .valor("ValorServicos", quantia(d.decimal_ou_nulo("valor_servicos")))
      .valor("DescontoIncondicionado", quantia(d.decimal_ou_nulo("desconto_incondicionado")))
      .valor("Aliquota", quantia(d.decimal_ou_nulo("aliquota_iss"), 4))
      .valor("IssRetido", d.booleano("iss_retido") ? "1" : "0");
  return ini.texto();
}

std::string montar_ini_cancelamento(const Registro& d, const Registro& e, std::string_view motivo) {
  int64_t numero = d.inteiro_ou_nulo("numero").value_or(0);
  // The cancellation names the NFS-e number when there is one and otherwise the RPS number: a note
  // with numero 0 and rps_numero 15 sends "15".
  if (numero == 0) numero = d.inteiro_ou_nulo("rps_numero").value_or(0);
  acbr::Ini ini;
  ini.secao("NFSeCancelamento")
      .valor("NumeroNFSe", std::to_string(numero))
      .valor("CNPJ", digitos(e, "cnpj"))
      .valor("InscricaoMunicipal", e.texto("inscricao_municipal"))
      .valor("CodigoMunicipio", e.texto("codigo_ibge_municipio"))
      .valor("CodigoCancelamento", "1")
      .valor("MotivoCancelamento", texto::cortar(motivo, 255));
  return ini.texto();
}

json interpretar_retorno(const ordered_json& resposta) {
  const ordered_json* sucesso = buscar_chave(resposta, {"sucesso"});
  std::string bruta = texto::minusculas(texto::aparar(texto_de(resposta, {"situacao", "descsituacao", "status"})));
  std::string situacao;
  // The order of the tests is the rule: an explicit sucesso false beats any situation text, so
  // false with "autorizada" is still "Rejeitada". A sucesso true decides only when there is no
  // situation text, and with neither the result is "Desconhecido".
  if (sucesso && sucesso->is_boolean() && !sucesso->get<bool>()) situacao = "Rejeitada";
  else if (em(bruta, AUTORIZADAS)) situacao = "Autorizada";
  else if (em(bruta, CANCELADAS)) situacao = "Cancelada";
  else if (em(bruta, RECUSADAS) || !bruta.empty()) situacao = "Rejeitada";
  else if (sucesso && sucesso->is_boolean()) situacao = "Autorizada";
  else situacao = "Desconhecido";
  std::string codigo = texto_de(resposta, {"codigo"});
  std::string razao = texto_de(resposta, {"descricao", "motivo", "xmotivo", "mensagem"});
  // The reason gains the code as a prefix only when both exist: code "E10" and text "RPS repetido"
  // give "E10 — RPS repetido", while a code alone leaves motivo empty and remains in codigo.
  return {{"situacao", situacao},
          {"situacao_bruta", bruta},
          {"codigo", codigo},
          {"motivo", !codigo.empty() && !razao.empty() ? codigo + " — " + razao : razao},
          {"numero", texto_de(resposta, {"numeronota", "numeronfse", "numero"})},
          {"codigo_verificacao", texto_de(resposta, {"codigoverificacao", "chave"})},
          {"protocolo", texto_de(resposta, {"protocolo"})},
          {"numero_lote", texto_de(resposta, {"numerolote", "lote"})},
          {"data_autorizacao", texto_de(resposta, {"dataemissao", "dataautorizacao"})},
          {"bruto", bruto(resposta)}};
}

// Stricter than testing for "Rejeitada": it takes a result of interpretar_retorno and is true only
// for sucesso false or a word from the refusal list. A word such as "processando" is "Rejeitada"
// there and false here.
bool recusado(const json& r) {
  // The raw response goes through text because buscar_chave works on ordered_json, a different
  // type from json. A missing bruto becomes a JSON null, which parses normally and leaves the
  // decision to situacao_bruta.
  ordered_json b = ordered_json::parse(r.value("bruto", json()).dump());
  const ordered_json* sucesso = buscar_chave(b, {"sucesso"});
  if (sucesso && sucesso->is_boolean() && !sucesso->get<bool>()) return true;
  return em(r.value("situacao_bruta", std::string()), RECUSADAS);
}

}  // namespace quelta::fiscal::nfse
