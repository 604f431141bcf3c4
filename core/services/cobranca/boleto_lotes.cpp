// As listas da tela de lote (boletos a emitir e emitidos) e o executor de lotes: cada boleto é
// uma unidade própria, a falha de um é desfeita e anotada, e a fila continua.
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/arquivo.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/detalhe.hpp"
#include "core/services/financeiro/leitura.hpp"

namespace quelta::boleto_service {

namespace {

Json listar(Sessao& s, std::optional<int64_t> conta_id, int64_t limite, bool ja_emitidos) {
  auto q = s.consulta("boletos")
               .onde("ativo", "=", true)
               .onde_sql("status NOT IN (?, ?)", {Valor(std::string("Pago")), Valor(std::string("Cancelado"))})
               .onde_sql(ja_emitidos ? "(linha_digitavel IS NOT NULL AND linha_digitavel <> '')"
                                     : "(linha_digitavel IS NULL OR linha_digitavel = '')",
                         {})
               .ordenar("data_vencimento")
               .ordenar("id")
               .limite(limite);
  if (conta_id) q.onde("conta_cobranca_id", "=", *conta_id);
  const std::vector<Registro> boletos = q.todos();
  // Os nomes dos clientes numa consulta só, não uma por linha.
  std::vector<Valor> ids;
  for (const Registro& b : boletos)
    if (b.texto_ou_nulo("sacado").value_or("").empty())
      if (auto c = b.inteiro_ou_nulo("cliente_id")) ids.emplace_back(*c);
  std::map<int64_t, std::string> nomes;
  if (!ids.empty())
    for (const Registro& p : s.consulta("pessoas").colunas({"nome_razao_social"}).onde_em("id", ids).todos())
      nomes[p.id()] = p.texto("nome_razao_social");
  Json linhas = Json::array();
  for (const Registro& b : boletos) {
    std::string sacado = b.texto_ou_nulo("sacado").value_or("");
    if (sacado.empty())
      if (auto c = b.inteiro_ou_nulo("cliente_id"))
        if (auto it = nomes.find(*c); it != nomes.end()) sacado = it->second;
    Json l{{"id", b.id()},
           {"documento", detail::documento_do_boleto(b)},
           {"sacado", sacado},
           {"vencimento", b.instante("data_vencimento")->data().br()},
           {"valor", financeiro_service::detail::numero(b.decimal("valor"))}};
    if (ja_emitidos) {
      l["nosso_numero"] = b.texto_ou_nulo("nosso_numero").value_or("");
      l["enviado"] = !b.nulo("email_enviado_em");
    }
    linhas.push_back(std::move(l));
  }
  return linhas;
}

}  // namespace

Json pendentes_de_emissao(Sessao& s, std::optional<int64_t> conta_id, int64_t limite) {
  return listar(s, conta_id, limite, false);
}

Json emitidos(Sessao& s, std::optional<int64_t> conta_id, int64_t limite) { return listar(s, conta_id, limite, true); }

Json em_lote(Sessao& s, const std::vector<int64_t>& ids, const std::string& rotulo,
             const std::function<Json(Sessao&, int64_t)>& operacao) {
  Json feitos = Json::array(), falhas = Json::array();
  for (int64_t id : ids) {
    try {
      feitos.push_back(operacao(s, id));
      // Cada item já fez o seu commit: a sessão esquece as linhas dele, senão cada gravação
      // seguinte percorreria todas as linhas do lote já emitidas.
      s.limpar();
    } catch (const std::exception& e) {
      // Recusas de serviço e falhas de arquivo ficam no relatório; o resto (banco de dados
      // travado, erro interno) para o lote, porque o próximo item falharia do mesmo jeito.
      if (!dynamic_cast<const ValorInvalidoError*>(&e) && !dynamic_cast<const GravacaoArquivoError*>(&e)) throw;
      s.rollback();
      auto b = s.obter("boletos", id);
      falhas.push_back({{"id", id}, {"documento", b ? detail::documento_do_boleto(*b) : std::to_string(id)},
                        {"erro", e.what()}});
    }
  }
  return Json{{"operacao", rotulo}, {"feitos", feitos}, {"falhas", falhas},
              {"quantidade", static_cast<int64_t>(feitos.size())}};
}

Json emitir_em_lote(Sessao& s, const std::vector<int64_t>& ids) {
  // Cada boleto num SAVEPOINT próprio, e um commit a cada POR_COMMIT boletos: a falha de um item
  // desfaz só o que ele gravou (o nosso número que ele tirou volta ao contador), e o disco é
  // sincronizado uma vez por grupo em vez de uma vez por boleto. A trava de escrita fica presa
  // só o tempo de um grupo, e o ponto de venda espera isso, não o lote inteiro.
  constexpr size_t POR_COMMIT = 250;
  Json feitos = Json::array(), falhas = Json::array();
  try {
    for (size_t i = 0; i < ids.size(); ++i) {
      const int64_t id = ids[i];
      s.iniciar_escrita();
      s.executar("SAVEPOINT emissao_item");
      try {
        feitos.push_back(detail::emitir_sem_commit(s, id));
        s.executar("RELEASE emissao_item");
      } catch (const ValorInvalidoError& e) {
        s.executar("ROLLBACK TO emissao_item");
        s.executar("RELEASE emissao_item");
        s.limpar();  // as linhas da sessão ainda mostram o que o ROLLBACK TO desfez
        auto b = s.obter("boletos", id);
        falhas.push_back({{"id", id}, {"documento", b ? detail::documento_do_boleto(*b) : std::to_string(id)},
                          {"erro", e.what()}});
      }
      if ((i + 1) % POR_COMMIT == 0 || i + 1 == ids.size()) {
        s.commit();
        s.limpar();
      }
    }
  } catch (...) {
    s.rollback();
    throw;
  }
  return Json{{"operacao", "emissão"}, {"feitos", feitos}, {"falhas", falhas},
              {"quantidade", static_cast<int64_t>(feitos.size())}};
}

}  // namespace quelta::boleto_service
