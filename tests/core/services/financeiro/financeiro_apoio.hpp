// Apoio dos testes do financeiro: o banco novo por teste, títulos parcelados, contas de caixa e
// atalhos de baixa que voltam o status e o saldo da parcela.
#pragma once

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/financeiro/financeiro_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace financeiro_apoio {

namespace fs = quelta::financeiro_service;
using quelta::Json;

class Financeiro : public cadastro_apoio::Banco {
 protected:
  // Título com as parcelas geradas; devolve os ids das parcelas na ordem.
  std::vector<int64_t> titulo(const char* tipo, const char* total, int parcelas = 1,
                              const char* primeiro = "2025-01-10", Json extra = Json::object()) {
    auto s = empresa();
    Json dados = {{"tipo", tipo}, {"descricao", std::string("Título ") + tipo}, {"valor_total", total},
                  {"quantidade_parcelas", parcelas}, {"primeiro_vencimento", primeiro}};
    dados.update(extra);
    auto d = fs::criar_titulo_parcelado(s, dados);
    std::vector<int64_t> ids;
    for (const auto& p : d.itens) ids.push_back(p.id());
    titulo_id = d.cabecalho.id();
    return ids;
  }
  int64_t conta(const char* nome, const char* saldo_inicial = "0") {
    auto s = empresa();
    auto c = s.novo("contas_caixa");
    c.definir("nome", quelta::Valor(std::string(nome)));
    c.definir("saldo_inicial", quelta::Decimal::de_texto(saldo_inicial));
    s.commit();
    return c.id();
  }
  // Baixa; devolve "status saldo" da parcela, ou a mensagem da recusa.
  std::string baixar(int64_t parcela, Json dados) {
    try {
      auto s = empresa();
      fs::liquidar(s, parcela, dados);
      return estado(parcela);
    } catch (const quelta::FinanceiroInvalidoError& e) {
      return e.what();
    }
  }
  std::string estado(int64_t parcela) {
    auto s = empresa();
    Json h = fs::historico_parcela(s, parcela);
    return h["status"].get<std::string>() + " " + quelta::Decimal::de_double(h["saldo"].get<double>()).quantizar(2).texto();
  }
  std::string status_titulo(int64_t id) {
    auto s = empresa();
    return s.obter("titulos_financeiros", id)->texto("status");
  }
  std::vector<int64_t> baixas(int64_t parcela) {
    auto s = empresa();
    std::vector<int64_t> r;
    for (const auto& l : s.consulta("liquidacoes_parcela").onde("parcela_id", "=", parcela).ordenar("id").todos())
      r.push_back(l.id());
    return r;
  }
  int64_t titulo_id = 0;
};

}  // namespace financeiro_apoio
