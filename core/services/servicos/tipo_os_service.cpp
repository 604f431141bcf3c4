// A semeadura lê e escreve dentro da mesma transação de escrita: dois processos que abrem o
// banco ao mesmo tempo não criam o mesmo tipo duas vezes (o segundo espera a trava e relê o que
// o primeiro gravou). O uuid vem da chave, não do acaso, para que o tipo semeado em cada
// terminal seja o mesmo registro na sincronização e as ordens que apontam para ele casem.
#include "core/services/servicos/tipo_os_service.hpp"

#include <map>

#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "core/services/servicos/os_tipos_catalogo.hpp"

namespace quelta::tipo_os_service {

namespace {

Valor opcional(std::string_view s) { return s.empty() ? Valor(Nulo{}) : Valor(std::string(s)); }

// Preenche com o catálogo só o que está vazio (a empresa pode ter escrito algo ali).
bool preencher_vazio(Registro& r, std::string_view coluna, std::string_view valor) {
  if (valor.empty() || !texto::aparar(r.texto(coluna)).empty()) return false;
  r.definir(coluna, std::string(valor));
  return true;
}

// As seis propriedades de um campo que o catálogo dita; verdadeiro quando alguma mudou.
bool acertar_campo(Registro& r, const servicos::CampoCatalogo& c) {
  bool mudou = false;
  auto por = [&](std::string_view coluna, Valor v) {
    if (r.valor(coluna) == v) return;
    r.definir(coluna, std::move(v));
    mudou = true;
  };
  por("rotulo", Valor(std::string(c.rotulo)));
  por("tipo_campo", Valor(std::string(c.tipo_campo)));
  por("opcoes", opcional(c.opcoes));
  por("obrigatorio", Valor(c.obrigatorio));
  por("campo_condicional", opcional(c.campo_condicional));
  por("valor_condicional", opcional(c.valor_condicional));
  return mudou;
}

void novo_campo(Sessao& s, const Registro& tipo, std::string_view chave, const servicos::CampoCatalogo& c,
                int64_t ordem) {
  Registro f = s.novo("campos_tipo_ordem_servico");
  f.definir("uuid", uuid_do_campo(chave, c.nome));
  f.definir("tipo_id", tipo.id());
  f.definir("nome", std::string(c.nome));
  f.definir("ordem", ordem);
  acertar_campo(f, c);
}

}  // namespace

std::string espaco_uuid_tipos_os() { return uuid_v5(UUID_NAMESPACE_DNS, "tipos-os.quelta"); }
std::string uuid_do_tipo(std::string_view chave) { return uuid_v5(espaco_uuid_tipos_os(), chave); }
std::string uuid_do_campo(std::string_view chave, std::string_view nome) {
  return uuid_v5(espaco_uuid_tipos_os(), std::string(chave) + "/" + std::string(nome));
}

std::vector<std::string> separar(std::string_view lista) { return texto::partes_preenchidas(lista, ','); }

int semear_tipos_os(Sessao& s) {
  try {
    s.iniciar_escrita();
    std::map<std::string, Registro, std::less<>> tipos;
    for (Registro& t : s.consulta("tipos_ordem_servico").todos()) tipos.emplace(t.texto("chave"), t);
    // Os campos gravados de todos os tipos numa consulta, por dono e nome.
    std::map<int64_t, std::map<std::string, Registro, std::less<>>> campos;
    for (Registro& c : s.consulta("campos_tipo_ordem_servico").todos())
      campos[c.inteiro("tipo_id")].emplace(c.texto("nome"), c);

    int novos = 0;
    bool mudou = false;
    for (const servicos::TipoCatalogo& t : servicos::CATALOGO_TIPOS_OS) {
      auto it = tipos.find(t.chave);
      if (it == tipos.end()) {
        Registro r = s.novo("tipos_ordem_servico");
        r.definir("uuid", uuid_do_tipo(t.chave));
        r.definir("chave", std::string(t.chave));
        r.definir("nome", std::string(t.nome));
        r.definir("categoria", std::string(t.categoria));
        r.definir("cnae_sugerido", opcional(t.cnae_sugerido));
        r.definir("ativo", Valor(false));
        r.definir("descricao", opcional(t.descricao));
        r.definir("etapas", opcional(t.etapas));
        r.definir("documentos_fiscais", opcional(t.documentos_fiscais));
        s.flush();  // o id do tipo para os campos
        int64_t ordem = 0;
        for (const servicos::CampoCatalogo& c : t.campos) novo_campo(s, r, t.chave, c, ordem++);
        ++novos;
        continue;
      }
      Registro& r = it->second;
      auto& gravados = campos[r.id()];
      int64_t proxima = 0;
      for (const auto& [nome, c] : gravados) proxima = std::max(proxima, c.inteiro("ordem") + 1);
      for (const servicos::CampoCatalogo& c : t.campos) {
        auto g = gravados.find(c.nome);
        if (g == gravados.end()) {
          novo_campo(s, r, t.chave, c, proxima++);
          mudou = true;
        } else if (acertar_campo(g->second, c)) {
          mudou = true;
        }
      }
      mudou |= preencher_vazio(r, "etapas", t.etapas);
      mudou |= preencher_vazio(r, "descricao", t.descricao);
      mudou |= preencher_vazio(r, "documentos_fiscais", t.documentos_fiscais);
    }
    if (novos > 0 || mudou) s.commit();
    else s.rollback();
    return novos;
  } catch (...) {
    s.rollback();
    throw;
  }
}

void registrar_semeador_tipos_os() {
  database::registrar_semeador("tipos_os", [](Sessao& s) { semear_tipos_os(s); });
}

std::vector<Registro> listar_tipos(Sessao& s) {
  auto tipos = s.consulta("tipos_ordem_servico").ordenar("categoria").ordenar("nome").todos();
  return tipos;
}

std::optional<Registro> alternar_ativo(Sessao& s, int64_t tipo_id, bool ativo) {
  try {
    s.iniciar_escrita();
    auto t = s.obter("tipos_ordem_servico", tipo_id);
    if (!t) {
      s.rollback();
      return std::nullopt;
    }
    t->definir("ativo", ativo);
    s.commit();
    return t;
  } catch (...) {
    s.rollback();
    throw;
  }
}

std::vector<Registro> campos_do_tipo(Sessao& s, int64_t tipo_id) {
  return s.consulta("campos_tipo_ordem_servico").onde("tipo_id", "=", tipo_id).ordenar("ordem").ordenar("id").todos();
}

}  // namespace quelta::tipo_os_service
