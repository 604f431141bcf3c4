// Leitura e gravação dos grupos de configuração sobre a linha única de cada tabela.
#include "core/services/configuracoes/configuracao_service.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/documento.hpp"
#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"

namespace quelta::sistema {

namespace {

[[noreturn]] void recusar(const std::string& m) { throw SistemaInvalidoError(m); }

// Valores que uma linha nova recebe além dos padrões das colunas: a empresa nasce com um nome,
// porque a razão social não aceita nulo.
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Valor>>>> LINHA_NOVA = {
    {"empresas", {{"razao_social", Valor(std::string("Minha Empresa"))}}},
};

bool vazio(const Json& v) {
  return v.is_null() || (v.is_string() && texto::aparar(v.get<std::string>()).empty());
}

}  // namespace

const Configuracao& obter_configuracao(std::string_view chave) {
  for (const auto& c : configuracoes())
    if (c.chave == chave) return c;
  recusar("Configuração desconhecida: " + std::string(chave));
}

std::vector<std::string> grupo_da_configuracao(std::string_view chave) {
  const Configuracao& c = obter_configuracao(chave);
  for (const auto& tela : grupos_configuracao())
    if (tela.chave == chave) return tela.grupos;
  return {c.chave};
}

database::Registro registro_unico(database::Sessao& s, const Configuracao& c) {
  if (auto r = s.consulta(c.modelo).ordenar("id").limite(1).primeiro()) return *r;
  // Duas leituras ao mesmo tempo (esta janela e o ponto de venda) não podem criar duas linhas:
  // confere de novo dentro da transação de escrita.
  s.iniciar_escrita();
  if (auto r = s.consulta(c.modelo).ordenar("id").limite(1).primeiro()) {
    s.commit();
    return *r;
  }
  database::Registro r = s.novo(c.modelo);
  for (const auto& [tabela, valores] : LINHA_NOVA)
    if (tabela == c.modelo)
      for (const auto& [coluna, v] : valores) r.definir(coluna, v);
  s.commit();
  // Relida do banco, com os padrões que a inserção aplicou.
  s.limpar();
  return *s.obter(c.modelo, r.id());
}

Json ler_configuracao(database::Sessao& s, std::string_view chave) {
  const Configuracao& c = obter_configuracao(chave);
  database::Registro r = registro_unico(s, c);
  Json dados = Json::object();
  for (const Campo& campo : c.campos) {
    // Senha gravada nunca vai à página.
    dados[campo.nome] = campo.tipo == "senha" ? Json("") : valor_json(r.valor(campo.nome));
  }
  return dados;
}

database::Registro salvar_configuracao(database::Sessao& s, std::string_view chave, const Json& dados) {
  const Configuracao& c = obter_configuracao(chave);
  if (!dados.is_object()) recusar("Dados inválidos para " + c.titulo + ".");
  database::Registro r = registro_unico(s, c);
  const modelos::Tabela& t = modelos::tabela(c.modelo);
  try {
    s.iniciar_escrita();
    for (const Campo& campo : c.campos) {
      if (campo.somente_leitura || !dados.contains(campo.nome)) continue;
      const Json& cru = dados[campo.nome];
      // O formulário volta com a senha vazia (ela nunca foi mandada): a gravada fica.
      if (campo.tipo == "senha" && vazio(cru)) continue;
      const modelos::Coluna& col = *t.coluna(campo.nome);
      Valor v = converter(campo, cru);
      if (campo.tipo == "cnpj" && !nulo(v)) {
        // Sem pontuação e em maiúsculas vai para o arquivo: o nome do banco da empresa e as notas
        // usam o CNPJ puro, numérico ou alfanumérico (12 letras ou dígitos e 2 dígitos).
        std::string cnpj = documento::normalizar(std::get<std::string>(v));
        if (!cnpj.empty() && !documento::forma_cnpj(cnpj))
          recusar(campo.rotulo + " deve ter 14 dígitos.");
        v = cnpj.empty() ? Valor(Nulo{}) : Valor(cnpj);
      }
      v = para_coluna(campo, std::move(v), cadastro::detail::destino(col));
      // Esvaziar um campo de coluna que não aceita nulo devolve o padrão declarado.
      if (nulo(v) && !col.nulo) {
        if (nulo(col.padrao)) recusar("O campo " + campo.rotulo + " é obrigatório.");
        v = col.padrao;
      }
      r.definir(campo.nome, v);
    }
    if (c.validar) c.validar(r);
    s.commit();
    return r;
  } catch (const SistemaInvalidoError&) {
    s.rollback();
    throw;
  } catch (const ValorInvalidoError& e) {
    s.rollback();
    throw SistemaInvalidoError(e.what());
  } catch (...) {
    s.rollback();
    throw;
  }
}

std::string aviso_configuracao(std::string_view chave, const database::Registro& r) {
  std::string aviso;
  for (const Campo& campo : obter_configuracao(chave).campos)
    if (campo.tipo == "cnpj")
      if (std::string a = documento::aviso(r.texto(campo.nome)); !a.empty()) aviso += (aviso.empty() ? "" : " ") + a;
  return aviso;
}

Json esquema_configuracao(std::string_view chave) {
  const Configuracao& c = obter_configuracao(chave);
  Json campos = Json::array();
  for (const Campo& campo : c.campos) campos.push_back(campo_json(campo));
  Json dias = Json::array();
  for (auto d : DIAS_SEMANA) dias.push_back(std::string(d));
  Json j = Json::object();
  j["titulo"] = c.titulo;
  j["aba"] = c.aba;
  j["grupo_da_aba"] = c.grupo;
  j["grupo"] = grupo_da_configuracao(chave);
  j["campos"] = std::move(campos);
  j["dias_semana"] = std::move(dias);
  return j;
}

std::string cor_primaria(database::Sessao& s) {
  database::Registro r = registro_unico(s, obter_configuracao("personalizacao"));
  std::string cor = texto::aparar(r.texto("cor_primaria"));
  return cor.empty() ? COR_PRIMARIA_PADRAO : cor;
}

std::vector<std::string> verificar_configuracoes() {
  std::vector<std::string> p;
  std::set<std::string> chaves;
  for (const Configuracao& c : configuracoes()) {
    const std::string onde = "configuração " + c.chave;
    if (!chaves.insert(c.chave).second) p.push_back(onde + ": chave repetida");
    const modelos::Tabela* t = modelos::procurar_tabela(c.modelo);
    if (!t) {
      p.push_back(onde + ": tabela inexistente " + c.modelo);
      continue;
    }
    std::set<std::string> nomes;
    for (const Campo& f : c.campos) {
      const std::string campo = onde + ", campo " + f.nome;
      if (!nomes.insert(f.nome).second) p.push_back(campo + ": nome repetido");
      if (!tipo_campo_conhecido(f.tipo)) p.push_back(campo + ": tipo desconhecido " + f.tipo);
      if (f.virtual_) p.push_back(campo + ": configurações não têm campos virtuais");
      if (!t->coluna(f.nome)) p.push_back(campo + ": coluna inexistente");
      if (f.tipo == "select" && !nulo(f.padrao)) {
        const auto* s = std::get_if<std::string>(&f.padrao);
        bool ok = s && std::any_of(f.opcoes.begin(), f.opcoes.end(),
                                   [&](const Opcao& o) { return o.valor == *s; });
        if (!ok) p.push_back(campo + ": padrão fora das opções");
      }
    }
  }
  for (const auto& tela : grupos_configuracao())
    for (const auto& g : tela.grupos)
      if (!chaves.count(g)) p.push_back("tela " + tela.chave + ": grupo inexistente " + g);
  return p;
}

}  // namespace quelta::sistema
