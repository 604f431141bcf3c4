// Apoio dos testes da cobrança: banco novo por teste, contas de cobrança de cada banco com dados
// que as regras do banco aceitam, clientes, boletos soltos e títulos a receber parcelados.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>

#include "core/boleto/brcode.hpp"
#include "core/database/sessao.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/financeiro/financeiro_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace cobranca_apoio {

namespace bs = quelta::boleto_service;
using quelta::Decimal;
using quelta::Json;
using quelta::Valor;

inline Valor t(const std::string& s) { return Valor(s); }

// Um campo do BR Code: id, tamanho em dois dígitos, valor.
inline std::string campo_pix(const std::string& id, const std::string& valor) {
  char tam[8];
  std::snprintf(tam, sizeof tam, "%02zu", valor.size());
  return id + tam + valor;
}

// Um Pix dinâmico como o banco devolve para o boleto (URL de localização e txid), com o CRC certo.
inline std::string pix_dinamico(const std::string& valor) {
  const std::string p = campo_pix("00", "01") + campo_pix("01", "12") +
                        campo_pix("26", campo_pix("00", "br.gov.bcb.pix") +
                                            campo_pix("25", "pix.banco.example/qr/v2/cobv/7f3a9c")) +
                        campo_pix("52", "0000") + campo_pix("53", "986") + campo_pix("54", valor) +
                        campo_pix("58", "BR") + campo_pix("59", "MERCEARIA BOA VISTA") + campo_pix("60", "CAMPINAS") +
                        campo_pix("62", campo_pix("05", "BOLETO7F3A9C")) + "6304";
  return p + quelta::boleto::brcode::crc16(p);
}

class Cobranca : public cadastro_apoio::Banco {
 protected:
  // Conta de cobrança do banco, com os campos que o banco usa; `extra` sobrepõe colunas.
  int64_t conta(const std::string& banco, std::map<std::string, Valor> extra = {}) {
    static const std::map<std::string, std::map<std::string, std::string>> DADOS = {
        {"Itau", {{"agencia", "0057"}, {"conta", "12345"}, {"carteira", "109"}}},
        {"BancoDoBrasil", {{"agencia", "1234"}, {"conta", "99887"}, {"carteira", "17"}, {"convenio", "1234567"}}},
        {"Bradesco", {{"agencia", "3381"}, {"conta", "1234567"}, {"carteira", "09"}}},
        {"Caixa", {{"agencia", "1679"}, {"conta", "005507"}, {"carteira", "RG"}, {"codigo_cedente", "123456"}}},
        {"Sicoob", {{"agencia", "4321"}, {"conta", "55555"}, {"carteira", "1"}, {"codigo_cedente", "1234567"}}},
    };
    auto s = empresa();
    auto c = s.novo("contas_cobranca");
    c.definir("nome", t("Conta " + banco));
    c.definir("banco", t(banco));
    c.definir("cedente_nome", t("Loja Exemplo Ltda"));
    c.definir("cedente_cpf_cnpj", t("11222333000181"));
    if (auto d = DADOS.find(banco); d != DADOS.end())
      for (const auto& [k, v] : d->second) c.definir(k, t(v));
    for (auto& [k, v] : extra) c.definir(k, v);
    s.commit();
    return c.id();
  }
  int64_t cliente(const std::string& nome = "Maria Cliente") {
    auto s = empresa();
    auto p = s.novo("pessoas");
    p.definir("nome_razao_social", t(nome));
    p.definir("cpf_cnpj", t("12345678909"));
    s.commit();
    return p.id();
  }
  // Boleto ainda não emitido.
  int64_t boleto(std::optional<int64_t> conta_id, const char* valor = "150.00", const char* vencimento = "2027-03-10",
                 std::map<std::string, Valor> extra = {}) {
    auto s = empresa();
    auto b = s.novo("boletos");
    if (conta_id) b.definir("conta_cobranca_id", *conta_id);
    b.definir("valor", Decimal::de_texto(valor));
    b.definir("data_vencimento", quelta::Instante::de_iso(vencimento));
    for (auto& [k, v] : extra) b.definir(k, v);
    s.commit();
    return b.id();
  }
  // Título a receber com as parcelas; devolve os ids das parcelas.
  std::vector<int64_t> titulo(const char* total, int parcelas = 1, Json extra = Json::object()) {
    auto s = empresa();
    Json dados = {{"tipo", "Receber"}, {"descricao", "Venda a prazo"}, {"valor_total", total},
                  {"quantidade_parcelas", parcelas}, {"primeiro_vencimento", "2027-01-10"}};
    if (!extra.contains("pessoa_id")) dados["pessoa_id"] = cliente();
    dados.update(extra);
    auto d = quelta::financeiro_service::criar_titulo_parcelado(s, dados);
    std::vector<int64_t> ids;
    for (const auto& p : d.itens) ids.push_back(p.id());
    return ids;
  }
  quelta::database::Registro ler(const char* tabela, int64_t id) {
    auto s = empresa();
    return *s.obter(tabela, id);
  }
  int64_t contador(int64_t conta_id) { return ler("contas_cobranca", conta_id).inteiro("proximo_nosso_numero"); }
  std::string banco_db() const { return (pasta() / "quelta_pdv.db").string(); }
  std::string sql(const std::string& comando) { return sqlite(pasta() / "quelta_pdv.db", comando); }
};

}  // namespace cobranca_apoio
