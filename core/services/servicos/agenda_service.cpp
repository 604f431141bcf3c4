/*
 * Keeps one agenda entry in step with a service order. The sync looks up the entry linked to the
 * order, then the order's type and due date, and from these either switches the entry off or
 * rewrites it from the order, creating it first if absent. The width helper trims the composed
 * title and also serves the NFS-e draft. Nothing here commits, so the changes stand or fall with
 * the caller's transaction.
 */
#include "core/services/servicos/agenda_service.hpp"

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/servicos/tipo_os_service.hpp"

namespace quelta::agenda_service {

namespace {

const char* const TRACO = " — ";

// Só a etapa "Agendado" (aparada) leva a ordem à agenda; as outras 43 nunca a tocam.
bool tipo_agendado(const database::Registro& tipo) {
  // The list is split into parts and compared whole and case-sensitively, so "Aberta, Agendado"
  // matches while "Agendado cliente" does not. An empty list gives no parts and the answer is
  // false.
  for (const std::string& e : tipo_os_service::separar(tipo.texto("etapas")))
    if (e == "Agendado") return true;
  return false;
}

bool encerrada(const std::string& situacao) {
  return situacao == "Finalizada" || situacao == "Faturada" || situacao == "Cancelada";
}

}  // namespace

std::string na_largura(std::string_view tabela, std::string_view coluna, std::string_view texto) {
  const modelos::Coluna* c = modelos::tabela(tabela).coluna(coluna);
  // A column that is unknown or has no declared width leaves the text whole.
  if (!c || c->tamanho <= 0) return std::string(texto);
  return texto::cortar(texto, static_cast<size_t>(c->tamanho));
}

void sincronizar_compromisso_os(database::Sessao& s, const database::Registro& ordem) {
  // Id 0 means the order has not been saved yet, so there is nothing to link an entry to.
  if (ordem.id() == 0) return;
  auto compromisso = s.consulta("compromissos").onde("ordem_servico_id", "=", ordem.id()).ordenar("id").primeiro();
  std::optional<database::Registro> tipo;
  if (auto tid = ordem.inteiro_ou_nulo("tipo_os_id")) tipo = s.obter("tipos_ordem_servico", *tid);
  const auto previsao = ordem.instante("data_previsao");
  if (!tipo || !tipo_agendado(*tipo) || !previsao) {
    // Mantido, não excluído: a ordem pode voltar a ter data.
    if (compromisso && compromisso->booleano("ativo")) compromisso->definir("ativo", Valor(false));
    return;
  }
  // O título é lido antes de o compromisso novo entrar na sessão: a leitura faz flush, e a linha
  // ainda sem título não passaria.
  std::string titulo = "OS #" + std::to_string(ordem.inteiro("numero")) + TRACO + tipo->texto("nome");
  if (auto cid = ordem.inteiro_ou_nulo("cliente_id"))
    if (auto cliente = s.obter("pessoas", *cid)) titulo += TRACO + cliente->texto("nome_razao_social");
  // An entry switched off earlier is found by the lookup and reused, so an order that regains its
  // date gets its old entry back.
  if (!compromisso) {
    compromisso = s.novo("compromissos");
    compromisso->definir("ordem_servico_id", ordem.id());
  }
  compromisso->definir("titulo", na_largura("compromissos", "titulo", titulo));
  compromisso->definir("categoria", "Serviço");
  compromisso->definir("data_vencimento", *previsao);
  compromisso->definir("observacao", "Gerado automaticamente a partir da Ordem de Serviço.");
  compromisso->definir("ativo", Valor(true));
  const bool feito = encerrada(ordem.texto("situacao"));
  // The completion time is written only when the state flips. An order going from "Finalizada" to
  // "Faturada" stays closed, so the first time is kept; reopening it clears the time.
  if (compromisso->booleano("concluido") != feito) {
    compromisso->definir("concluido", feito);
    compromisso->definir("data_conclusao", feito ? Valor(agora_utc()) : Valor(Nulo{}));
  }
}

void remover_compromisso_os(database::Sessao& s, int64_t ordem_servico_id) {
  for (const database::Registro& c : s.consulta("compromissos").onde("ordem_servico_id", "=", ordem_servico_id).todos())
    s.excluir(c);
}

}  // namespace quelta::agenda_service
