// Grupos de configuração: cada configuração é um registro de linha única editado como um
// formulário inteiro, descrito com os mesmos `Campo`s dos cadastros. Aqui ficam o registro
// CONFIGURACOES (os oito grupos), as telas que juntam grupos, a leitura (que cria a linha) e a
// gravação com as suas regras.
//
//   auto s = database::nova_sessao();
//   Json dados = sistema::ler_configuracao(s, "email");           // smtp_senha volta vazia
//   sistema::salvar_configuracao(s, "email", Json{{"smtp_porta", "465"}});
//
// Dados imutáveis; qualquer thread. As operações usam a sessão dada (uma thread por vez).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/cadastros/campo.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::sistema {

struct Configuracao {
  std::string chave;
  std::string modelo;  // tabela de linha única editada
  std::string titulo;
  std::vector<Campo> campos;
  std::string aba = "";
  std::string grupo = "";
  // Validação da linha montada, antes do commit (pode normalizar valores); a primeira regra
  // quebrada lança SistemaInvalidoError.
  std::function<void(database::Registro& linha)> validar = nullptr;
};

inline constexpr const char* COR_PRIMARIA_PADRAO = "#1E3A5F";
// Nomes dos dias, sem acento: também são os valores gravados do campo de dias da semana.
inline constexpr std::string_view DIAS_SEMANA[] = {"Domingo", "Segunda", "Terca", "Quarta",
                                                   "Quinta",  "Sexta",   "Sabado"};

// Os oito grupos, na ordem de declaração.
const std::vector<Configuracao>& configuracoes();
// Telas que juntam grupos: chave da tela -> grupos mostrados, em ordem.
struct TelaConfiguracao {
  std::string chave;
  std::vector<std::string> grupos;
};
const std::vector<TelaConfiguracao>& grupos_configuracao();

// O grupo pela chave; desconhecido falha com "Configuração desconhecida: {chave}".
const Configuracao& obter_configuracao(std::string_view chave);
// As chaves dos grupos da tela do grupo (o próprio grupo quando não há tela para ele).
std::vector<std::string> grupo_da_configuracao(std::string_view chave);
// Modelos de impressora (código em texto e rótulo): as opções do campo `modelo`.
const std::vector<Opcao>& impressao_modelos();

// A linha única da tabela do grupo; criada com os padrões (e "Minha Empresa" em empresas) e
// gravada na hora quando falta.
database::Registro registro_unico(database::Sessao& s, const Configuracao& c);
// Campo -> valor gravado, para cada campo do grupo em ordem (somente leitura incluídos), já na
// forma da página; senhas voltam vazias.
Json ler_configuracao(database::Sessao& s, std::string_view chave);
// Converte, valida e grava o que veio nos dados; senha vazia mantém a gravada. Falha com
// SistemaInvalidoError (nada muda na linha). Devolve a linha gravada.
database::Registro salvar_configuracao(database::Sessao& s, std::string_view chave, const Json& dados);
// O aviso (que não impede a gravação) sobre a linha gravada do grupo: hoje, CNPJ com dígitos
// verificadores que não conferem. Vazio quando não há o que avisar.
std::string aviso_configuracao(std::string_view chave, const database::Registro& r);
// Esquema para a página: titulo, aba, grupo_da_aba, grupo, campos, dias_semana.
Json esquema_configuracao(std::string_view chave);
// A cor principal da interface (grupo personalizacao), ou COR_PRIMARIA_PADRAO quando vazia.
std::string cor_primaria(database::Sessao& s);

// Verificação de partida dos grupos: todo campo tem coluna na sua tabela, padrões de select
// estão nas opções, chaves não se repetem, telas só citam grupos que existem.
std::vector<std::string> verificar_configuracoes();

}  // namespace quelta::sistema
